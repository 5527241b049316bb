#pragma once

#include "shell/Settings.h"

#include <QString>

// Which database one set of settings describes. The local file is an SQLite
// file; the stored mode is still called "Access" so older settings keep working.
enum class DatabaseKind { LocalFile, Server };

// The settings of one database. A non-empty FileName selects the local file.
struct DatabaseSettings {
    qint32 port = 0;
    QString fileName;
    QString server;
    QString databaseName;
    QString userName;
    QString password;

    DatabaseKind kind() const { return fileName.isEmpty() ? DatabaseKind::Server : DatabaseKind::LocalFile; }
    bool operator==(const DatabaseSettings&) const = default;
};

// The stored database settings, section "DataBase", with the start-up
// loader's defaults. Every reader and writer goes through these declarations.
namespace DatabaseKeys {
// "Access" or "SQL"; absent: no database is configured yet.
inline constexpr TextKey Mode{"DataBase", "Mode"};
inline constexpr TextKey FileName{"DataBase", "FileName", "Not found"};
inline constexpr TextKey Server{"DataBase", "Server", "Server"};
// Decimal text of 32 bits: ports above 32767 are valid.
inline constexpr TextKey Port{"DataBase", "Port", "3306"};
inline constexpr TextKey DataBase{"DataBase", "DataBase", "DataBaseName"};
inline constexpr TextKey UserName{"DataBase", "UserName", "UserName"};
// Protected per user: loadDatabasePassword, saveDatabasePassword.
inline constexpr TextKey Password{"DataBase", "Password"};

// The settings dialog shows this for a missing database name, and the
// default file (defaultDatabaseFile) for a missing file name.
inline constexpr const char* DataBaseShownByDialog = "DataBase";

inline constexpr const char* ModeAccess = "Access";
inline constexpr const char* ModeSql = "SQL";
}  // namespace DatabaseKeys

// The stored "Mode"; empty when no database is configured yet.
QString storedDatabaseMode();

// The start-up loader: the settings of the stored mode with the loader's
// defaults; an empty record for a missing or unknown mode. The local mode
// without a file name takes the default file of this instance and says so.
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
