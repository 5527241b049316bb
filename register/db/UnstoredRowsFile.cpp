/*
 * Turns rows into the bytes of a kept-items file and hands them back out of it, leaving the file
 * work itself to KeptItemsFile. On the way out bytesOf runs the kept rows through appendRow; on
 * the way in read and restore wrap the caller's callback with takeRows, which accepts or refuses
 * each item. One Kind value supplies the settings key and the message texts to path, restore, save
 * and saveAtStop.
 */
#include "register/db/UnstoredRowsFile.h"

#include "register/PendingItemText.h"
#include "register/RegisterSettings.h"
#include "register/db/UnstoredRows.h"
#include "shell/Language.h"

namespace UnstoredRowsFile {

namespace {

const KeptItemsFile::Kind& kind()
{
    static const KeptItemsFile::Kind rows{
        RegisterSettings::UnstoredRows,
        QStringLiteral("den Geräten, die die Datenbank beim letzten Beenden nicht übernommen hatte,"),
        QStringLiteral("the devices that the database had not taken at the last stop"),
        QStringLiteral("Die %1 lesbaren Geräte daraus werden angezeigt und gespeichert. "),
        QStringLiteral("The %1 readable devices of it are shown and stored. ")};
    return rows;
}

// The returned function refers to row instead of copying it, so it must not outlive the caller's
// callback. False means the item was no readable database row and row was not called.
KeptItemsFile::Take takeRows(const std::function<void(const DeviceEntry&)>& row)
{
    return [&row](const QString& item) {
        if (!PendingItemText::isDatabaseRow(item))
            return false;
        const std::optional<DeviceEntry> entry = parseUnstoredRow(item);
        if (entry)
            row(*entry);
        return entry.has_value();
    };
}

}  // namespace

QString path() { return KeptItemsFile::path(kind()); }

void appendRow(QByteArray& bytes, const DeviceEntry& entry)
{
    KeptItemsFile::appendItem(bytes, PendingItemText::databaseRowItem(entry));
}

QByteArray bytesOf(const UnstoredRows& rows, const std::function<DeviceEntry(const DeviceEntry&)>& shownAs)
{
    QByteArray bytes;
    // An empty shownAs tests false, so the kept row is then written as it is.
    rows.forEach([&](const DeviceEntry& kept) { appendRow(bytes, shownAs ? shownAs(kept) : kept); });
    return bytes;
}

Reading read(const QString& path, const std::function<void(const DeviceEntry&)>& row)
{
    return KeptItemsFile::read(path, takeRows(row));
}

qint64 restore(const QString& path, const std::function<void(const DeviceEntry&)>& row)
{
    return KeptItemsFile::restore(path, takeRows(row), kind());
}

bool save(const QString& path, const QByteArray& bytes) { return KeptItemsFile::save(path, bytes, kind()); }

bool saveAtStop(const QString& path, const QByteArray& bytes)
{
    return KeptItemsFile::saveAtStop(path, bytes, kind());
}

}  // namespace UnstoredRowsFile
