#pragma once

#include <QString>

#include <limits>

// The values a stored number may take. A port is also recognised when it is
// written in decimal where the store keeps hexadecimal.
struct SettingRange {
    qint32 minimum = std::numeric_limits<qint32>::min();
    qint32 maximum = std::numeric_limits<qint32>::max();
    bool port = false;

    bool contains(qint64 value) const { return value >= minimum && value <= maximum; }
};
// A port of this program: 0 takes any free port.
inline constexpr SettingRange AnyPortRange{0, 65535, true};
// A port that must be named: a peer's, or one a peer connects to.
inline constexpr SettingRange FixedPortRange{1, 65535, true};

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
    // Numbers only: a stored value outside reads as the default.
    SettingRange range{};

    QString sectionName() const { return QString::fromLatin1(section); }
    QString keyName() const { return QString::fromLatin1(key); }
};
using TextKey = SettingKey<const char*>;  // stored as it is; a null default reads as empty
using BoolKey = SettingKey<bool>;         // "True" / "False"
using IntKey = SettingKey<qint16>;        // decimal
using HexKey = SettingKey<qint32>;        // hexadecimal
