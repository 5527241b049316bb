#include "register/db/DatabaseSettings.h"

#include "platform/SecretBox.h"
#include "shell/ErrorReport.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

QString readDatabaseSetting(const char* name, const QString& defaultValue)
{
    return getSettingString(key(DatabaseSettingKey::Section), key(name), defaultValue);
}

}  // namespace

QString storedDatabaseMode()
{
    return readDatabaseSetting(DatabaseSettingKey::Mode, QString());
}

DatabaseSettings loadDatabaseSettings()
{
    DatabaseSettings settings;
    const QString mode = storedDatabaseMode();
    if (mode == key(DatabaseSettingKey::ModeAccess)) {
        settings.FileName = readDatabaseSetting(DatabaseSettingKey::FileName, QStringLiteral("Not found"));
        settings.Port = 0;
    } else if (mode == key(DatabaseSettingKey::ModeSql)) {
        // The port is read as decimal text of 32 bits: ports above 32767 are valid.
        qint32 port = 3306;
        if (!parseDatabasePort(readDatabaseSetting(DatabaseSettingKey::Port, QStringLiteral("3306")), &port))
            port = 3306;
        settings.Port = port;
        settings.Server = readDatabaseSetting(DatabaseSettingKey::Server, QStringLiteral("Server"));
        settings.DataBaseName = readDatabaseSetting(DatabaseSettingKey::DataBase, QStringLiteral("DataBaseName"));
        settings.UserName = readDatabaseSetting(DatabaseSettingKey::UserName, QStringLiteral("UserName"));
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
    const QString stored = readDatabaseSetting(DatabaseSettingKey::Password, QString());
    if (stored.isEmpty())
        return {};
    SecretBox box(SecretBox::defaultKeyFile());
    bool ok = true;
    const QString password = box.unprotect(stored, &ok);
    if (!ok) {
        raisePendingError(0, QStringLiteral("The stored password cannot be opened with this user's key"),
                   QStringLiteral("SecretBox"));
        reportError(QStringLiteral("Can't read the database password") + errorSuffix(QStringLiteral(": ")));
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
            raisePendingError(0, QStringLiteral("The password cannot be protected (key file)"), QStringLiteral("SecretBox"));
            reportError(QStringLiteral("Can't save the database password") + errorSuffix(QStringLiteral(": ")));
            return false;
        }
    }
    saveSettingString(key(DatabaseSettingKey::Section), key(DatabaseSettingKey::Password), stored);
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
