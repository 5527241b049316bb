#pragma once

#include <QString>

// The settings store: one INI file per instance, one group per section; the
// empty section is the program key itself (the general group). Values are text
// exactly as they are encoded below. Every write reaches the disk before the
// call returns and replaces the file atomically.

enum class SettingsState { Closed, Open, Disabled };

// Points the store at the file of the given instance (closed until opened).
void InitSettingsStore(const QString& instanceSuffix);
SettingsState SettingsStoreState();
QString SettingsFilePath();
QString SettingsFilePathOf(const QString& instanceSuffix);
QString SettingsFolder();

// Write test at start-up: writes "LastStart" and reads it back. On failure the
// store is disabled and the user is told; returns whether it is usable.
bool OpenSettingsStore();
void CloseSettingsStore();

QString GetSettingString(const QString& section, const QString& key, const QString& defaultValue);
bool GetSettingBool(const QString& section, const QString& key, bool defaultValue);
qint16 GetSettingInt(const QString& section, const QString& key, qint16 defaultValue);
qint32 GetSettingHex(const QString& section, const QString& key, qint32 defaultValue);

// An empty text deletes the value.
void SaveSettingString(const QString& section, const QString& key, const QString& text);
void SaveSettingBool(const QString& section, const QString& key, bool value);
void SaveSettingInt(const QString& section, const QString& key, qint16 value);
void SaveSettingHex(const QString& section, const QString& key, qint32 value);

// Section "Paths": the folder of the stored path if it exists, else the
// default folder, else the data folder.
QString GetPathSetting(const QString& key, const QString& defaultFolder);
void SavePathSetting(const QString& key, const QString& text);

// Reads a value of any instance, addressed as
// "HKCU\Software\Kestrova GmbH\TALU (2)\Main\StartInstanceAutomatically".
// Independent of the store state.
struct RegistryText {
    bool found = false;
    QString text;
};
RegistryText ReadRegistryText(const QString& fullPath);

// "True"/"False"/"Wahr"/"On"/... by the first word; anything else is reported.
bool ParseBool(const QString& text);

// The stored-text encodings.
namespace SettingText {
QString fromBool(bool value);
bool toBool(const QString& text);
QString fromInt(qint16 value);
// Leading number, rounded half to even; false when outside 16 bits.
bool toInt(const QString& text, qint16* value);
QString fromHex(qint32 value);
// At most 8 hexadecimal digits; false when the text is not such a number.
bool toHex(const QString& text, qint32* value);
}  // namespace SettingText
