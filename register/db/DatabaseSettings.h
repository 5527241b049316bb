#pragma once

#include <QString>

// Which database one set of settings describes. The local file is an SQLite
// file; the stored mode is still called "Access" so older settings keep working.
enum class DatabaseKind { LocalFile, Server };

// The settings of one database. A non-empty FileName selects the local file.
struct DatabaseSettings {
    qint32 Port = 0;
    QString FileName;
    QString Server;
    QString DataBaseName;
    QString UserName;
    QString Password;

    DatabaseKind kind() const { return FileName.isEmpty() ? DatabaseKind::Server : DatabaseKind::LocalFile; }
    bool operator==(const DatabaseSettings&) const = default;
};

namespace DatabaseSettingKey {
inline constexpr const char* Section = "DataBase";
inline constexpr const char* Mode = "Mode";
inline constexpr const char* FileName = "FileName";
inline constexpr const char* Server = "Server";
inline constexpr const char* Port = "Port";
inline constexpr const char* DataBase = "DataBase";
inline constexpr const char* UserName = "UserName";
inline constexpr const char* Password = "Password";

inline constexpr const char* ModeAccess = "Access";
inline constexpr const char* ModeSql = "SQL";
}  // namespace DatabaseSettingKey

// The stored "Mode"; empty when no database is configured yet.
QString storedDatabaseMode();

// The start-up loader: the settings of the stored mode with the loader's
// defaults; an empty record for a missing or unknown mode.
DatabaseSettings loadDatabaseSettings();

// The default local file shown by the settings dialog: DB/TALU.db in the data folder.
QString defaultDatabaseFile();

// A decimal port text; false when it is not a whole number.
bool parseDatabasePort(const QString& text, qint32* port);

// The stored password: a protected value is opened, a clear-text value from
// an older installation is taken as it is.
QString loadDatabasePassword();
// Saves the password protected; an empty password removes the value. When
// it cannot be protected nothing is saved (reported, false).
bool saveDatabasePassword(const QString& password);

// A description of the connection for logs and messages. The password is
// never part of it.
QString buildConnectionString(const DatabaseSettings& settings);
