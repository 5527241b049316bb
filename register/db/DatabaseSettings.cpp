/*
 * Turns the stored settings into one DatabaseSettings record and back into protected form where
 * the password is concerned. The stored mode decides which part of the record is filled: the file
 * name, or the port, server, names and password. Because kind() looks only at the file name, the
 * server branch has to leave it empty. Loading and saving the password both use SecretBox with the
 * default key file.
 */
#include "register/db/DatabaseSettings.h"

#include "platform/SecretBox.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Language.h"
#include "shell/Paths.h"

QString storedDatabaseMode()
{
    return readSetting(DatabaseKeys::Mode);
}

DatabaseSettings loadDatabaseSettings()
{
    DatabaseSettings settings;
    const QString mode = storedDatabaseMode();
    if (mode == QLatin1String(DatabaseKeys::ModeAccess)) {
        // The explicit empty default takes the place of the key's "Not found", so a missing
        // setting is caught by the check below.
        settings.fileName = readSetting(DatabaseKeys::FileName, QString());
        if (settings.fileName.trimmed().isEmpty()) {
            // Never a file named by the default marker in whatever folder the program
            // runs in: that one would be shared by every instance started there.
            settings.fileName = defaultDatabaseFile();
            showMessage(translated(QStringLiteral("In den Einstellungen ist keine Datenbankdatei angegeben "
                                                  "(DataBase/FileName). TALU verwendet die Standarddatei %1."),
                                   QStringLiteral("The settings name no database file (DataBase/FileName). "
                                                  "TALU uses the default file %1."))
                            .arg(settings.fileName),
                        MessageStyle::Information, QStringLiteral("TALU"));
        }
        settings.port = 0;
    } else if (mode == QLatin1String(DatabaseKeys::ModeSql)) {
        // Text that is no number and a number out of range both end at the key's default: "70000"
        // is parsed, rejected and overwritten with 3306.
        if (!parseDatabasePort(readSetting(DatabaseKeys::Port), &settings.port) || settings.port < 1 || settings.port > 65535)
            parseDatabasePort(QLatin1String(DatabaseKeys::Port.defaultValue), &settings.port);
        settings.server = readSetting(DatabaseKeys::Server);
        settings.databaseName = readSetting(DatabaseKeys::DataBase);
        settings.userName = readSetting(DatabaseKeys::UserName);
        settings.password = loadDatabasePassword();
    }
    // A missing or unknown mode arrives here with the record untouched. Its kind() is then Server,
    // so only the stored mode tells that nothing is configured.
    return settings;
}

QString defaultDatabaseFile()
{
    return programDataFolder() + QStringLiteral("/DB/TALU.db");
}

// Blanks around the number are accepted, and *port keeps its value on failure. The range is the
// caller's to check: "0" and "-5" succeed here.
bool parseDatabasePort(const QString& text, qint32* port)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return false;
    *port = value;
    return true;
}

QString loadDatabasePassword()
{
    const QString stored = readSetting(DatabaseKeys::Password);
    if (stored.isEmpty())
        return {};
    SecretBox box(SecretBox::defaultKeyFile());
    bool ok = true;
    const QString password = box.unprotect(stored, &ok);
    // The failure is reported but not returned: the caller goes on with whatever unprotect gave.
    if (!ok) {
        reportFailure(QStringLiteral("Can't read the database password"),
                      Error{0, QStringLiteral("The stored password cannot be opened with this user's key"),
                            QStringLiteral("SecretBox")});
    }
    return password;
}

bool saveDatabasePassword(const QString& password)
{
    QString stored;
    if (!password.isEmpty()) {
        SecretBox box(SecretBox::defaultKeyFile());
        stored = box.protect(password);
        if (stored.isEmpty()) {
            // Saving the empty text would delete the password that is stored.
            reportFailure(QStringLiteral("Can't save the database password"),
                          Error{0, QStringLiteral("The password cannot be protected (key file)"), QStringLiteral("SecretBox")});
            return false;
        }
    }
    writeSetting(DatabaseKeys::Password, stored);
    return true;
}

QString buildConnectionString(const DatabaseSettings& settings)
{
    // The password shows only as set or not set, with eight asterisks whatever its length.
    if (settings.kind() == DatabaseKind::LocalFile)
        return QStringLiteral("Driver=QSQLITE; Data Source=") + settings.fileName + QStringLiteral(";");
    return QStringLiteral("Driver=QMYSQL; server=") + settings.server + QStringLiteral("; port=")
        + QString::number(settings.port) + QStringLiteral("; database=") + settings.databaseName
        + QStringLiteral("; UID=") + settings.userName
        + (settings.password.isEmpty() ? QStringLiteral("; PWD=;") : QStringLiteral("; PWD=********;"));
}
