#pragma once

#include <QString>

// One stored setting: its section, its key and what a read gives when
// nothing (or nothing readable) is stored. Each setting is declared once, in
// the settings header of the subsystem that owns it; every read and write
// goes through its declaration. The value type chooses the stored form.
template <typename Value>
struct SettingKey {
    const char* section;
    const char* key;
    Value defaultValue{};
    // The default is defaultValue plus this instance's number (the ports).
    bool plusInstance = false;

    QString sectionName() const { return QString::fromLatin1(section); }
    QString keyName() const { return QString::fromLatin1(key); }
};
using TextKey = SettingKey<const char*>;  // stored as it is; a null default reads as empty
using BoolKey = SettingKey<bool>;         // "True" / "False"
using IntKey = SettingKey<qint16>;        // decimal
using HexKey = SettingKey<qint32>;        // hexadecimal
