#pragma once

#include "shell/SettingKey.h"

#include <QString>

// The settings store: one INI file per instance, one group per section; the
// empty section is the program key itself (the general group). values are text
// exactly as they are encoded below. Every write reaches the disk before the
// call returns and replaces the file atomically: a write that fails (a full
// disk) leaves the old file whole, is reported once per problem, and the
// value goes with the next write. The file is for the owner only.
//
// A file larger than MaxSettingsFileBytes, or one that is no settings file,
// is moved aside as "<file>.damaged", the user is told so, and the store starts
// with what could still be read (nothing of a file that is not text).

enum class SettingsState { Closed, Open, Disabled };

// Far above what the program keeps (thousands of pending reports and rows).
inline constexpr qint64 MaxSettingsFileBytes = 32 * 1024 * 1024;

// Points the store at the file of the given instance (closed until opened).
void initSettingsStore(const QString& instanceSuffix);
SettingsState settingsStoreState();
QString settingsFilePath();
QString settingsFilePathOf(const QString& instanceSuffix);
QString settingsFolder();

// Write test at start-up: writes "LastStart" and reads it back. On failure the
// store is disabled and the user is told; returns whether it is usable.
bool openSettingsStore();
void closeSettingsStore();

// While one lives, writes change the values only; the file is replaced once,
// when the last one ends (the shutdown writes many values into one file).
class SettingsWriteBatch {
public:
    SettingsWriteBatch();
    ~SettingsWriteBatch();
    SettingsWriteBatch(const SettingsWriteBatch&) = delete;
    SettingsWriteBatch& operator=(const SettingsWriteBatch&) = delete;
};

// A value that does not convert is reported and reads as the default, so a
// hand-edited settings file can never stop the program. Writing an empty
// text deletes the value.
QString readSetting(const TextKey& key);
// For a default that only the running program knows (a folder, a serial number).
QString readSetting(const TextKey& key, const QString& defaultValue);
bool readSetting(const BoolKey& key);
qint16 readSetting(const IntKey& key);
qint32 readSetting(const HexKey& key);
qint32 defaultOf(const HexKey& key);
qint16 defaultOf(const IntKey& key);

// How a stored number reads: its text, the value it reads as and the value
// the program uses (the default when it is outside the key's range, the
// decimal reading of a port written in decimal). Nothing stored is fine.
struct NumberReading {
    enum class Problem { None, NotANumber, OutOfRange, DecimalPort };
    Problem problem = Problem::None;
    QString text;
    qint64 readAs = 0;
    qint32 used = 0;
};
NumberReading readNumber(const IntKey& key);
NumberReading readNumber(const HexKey& key);
void writeSetting(const TextKey& key, const QString& text);
void writeSetting(const BoolKey& key, bool value);
void writeSetting(const IntKey& key, qint16 value);
void writeSetting(const HexKey& key, qint32 value);

// A key of a section that is named at run time (a window's placement
// section follows its object name); its declaration has no section.
QString readSettingIn(const QString& section, const TextKey& key);
bool readSettingIn(const QString& section, const BoolKey& key);
void writeSettingIn(const QString& section, const TextKey& key, const QString& text);
void writeSettingIn(const QString& section, const BoolKey& key, bool value);

// A stored path (section "Paths"), read as its folder: the folder of the
// stored path if it exists, else the default folder, else the data folder.
// It is written as any text setting.
QString readPathSetting(const TextKey& key, const QString& defaultFolder);

// The address of a setting of another instance for readOtherInstanceSetting:
// "HKCU\Software\Kestrova GmbH\TALU (2)\" + this.
template <typename Value>
QString otherInstanceKeyPath(const SettingKey<Value>& key)
{
    return key.sectionName().isEmpty() ? key.keyName() : key.sectionName() + QLatin1Char('\\') + key.keyName();
}

// Reads a value of any instance, addressed as
// "HKCU\Software\Kestrova GmbH\TALU (2)\Main\StartInstanceAutomatically".
// Independent of the store state.
struct OtherInstanceSetting {
    bool found = false;
    QString text;
};
OtherInstanceSetting readOtherInstanceSetting(const QString& fullPath);

// "True"/"False"/"Wahr"/"On"/... by the first word; anything else is reported.
bool parseBool(const QString& text);

// The stored-text encodings.
namespace SettingText {
QString fromBool(bool value);
bool toBool(const QString& text);
QString fromInt(qint16 value);
// Leading number, rounded half to even; false when outside 16 bits.
bool toInt(const QString& text, qint16* value);
// The leading number as toInt reads it, without the 16-bit limit.
double leadingNumber(const QString& text);
QString fromHex(qint32 value);
// At most 8 hexadecimal digits; false when the text is not such a number.
bool toHex(const QString& text, qint32* value);
}  // namespace SettingText
