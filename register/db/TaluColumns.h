#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <QVariant>

#include <span>

// One column of the table TALU: its definition and how an entry's value is
// written to it and read back. The database leaves text widths to the
// program (the server stores TEXT(n) without a limit), so the widths are
// checked here and a refused value behaves like a refused assignment.
struct TaluColumn {
    enum class Kind { Text, DateTime, Integer };

    const char* name;
    const char* type;
    Kind kind;
    int width;
    QString DeviceEntry::*text;  // nullptr for RemoteProt
    bool isKey = false;
    bool isAddress = false;
    bool isFirmware = false;

    QVariant read(const DeviceEntry& entry) const;
    // The value to bind, or why the column refuses it.
    Result<QVariant> accept(const QVariant& value) const;
    // Sets the entry's field from a stored value; null reads as empty or 0.
    void load(DeviceEntry& entry, const QVariant& stored) const;
};

// The columns in table order.
std::span<const TaluColumn> taluColumns();

// "TALU", and its columns as "SerialNumber TEXT(9), TargetName TEXT(32), ..."
// in column order.
QString taluTableName();
QString taluFieldList();
// The unique index on SerialNumber that lets a row be stored by one upsert.
QString taluSerialKeyName();

// "YYYY-MM-DD hh:mm:ss" for a date-time given as text (the program's form,
// ISO with "T", or a date alone) or as a date-time value; false when it is none.
bool normalizeDateTime(const QVariant& value, QString* text);
