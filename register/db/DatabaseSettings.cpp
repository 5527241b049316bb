#include "register/db/DatabaseSettings.h"

#include "platform/SecretBox.h"
#include "shell/ErrorReport.h"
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
        settings.FileName = readSetting(DatabaseKeys::FileName);
        settings.Port = 0;
    } else if (mode == QLatin1String(DatabaseKeys::ModeSql)) {
        if (!parseDatabasePort(readSetting(DatabaseKeys::Port), &settings.Port))
            parseDatabasePort(QLatin1String(DatabaseKeys::Port.defaultValue), &settings.Port);
        settings.Server = readSetting(DatabaseKeys::Server);
        settings.DataBaseName = readSetting(DatabaseKeys::DataBase);
        settings.UserName = readSetting(DatabaseKeys::UserName);
        settings.Password = loadDatabasePassword();
    }
    return settings;
}

QString defaultDatabaseFile()
{
    return programDataFolder() + QStringLiteral("/DB/TALU.db");
}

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
    if (settings.kind() == DatabaseKind::LocalFile)
        return QStringLiteral("Driver=QSQLITE; Data Source=") + settings.FileName + QStringLiteral(";");
    return QStringLiteral("Driver=QMYSQL; server=") + settings.Server + QStringLiteral("; port=")
        + QString::number(settings.Port) + QStringLiteral("; database=") + settings.DataBaseName
        + QStringLiteral("; UID=") + settings.UserName
        + (settings.Password.isEmpty() ? QStringLiteral("; PWD=;") : QStringLiteral("; PWD=********;"));
}
