#include "register/db/DatabaseSettingsForm.h"

#include "register/db/DatabaseAccess.h"
#include "register/db/DatabaseConnection.h"
#include "register/db/DatabaseSettings.h"
#include "register/db/DeviceDatabase.h"
#include "shell/Settings.h"

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

QString read(const char* name, const QString& defaultValue)
{
    return getSettingString(key(DatabaseSettingKey::Section), key(name), defaultValue);
}

void save(const char* name, const QString& text)
{
    saveSettingString(key(DatabaseSettingKey::Section), key(name), text);
}

}  // namespace

DatabaseSettingsForm::DatabaseSettingsForm()
{
    const QString mode = storedDatabaseMode();
    if (mode == key(DatabaseSettingKey::ModeAccess))
        m_mode = Mode::Access;
    else if (mode == key(DatabaseSettingKey::ModeSql))
        m_mode = Mode::Sql;
    m_fields.fileName = read(DatabaseSettingKey::FileName, defaultDatabaseFile());
    m_fields.server = read(DatabaseSettingKey::Server, QStringLiteral("Server"));
    m_fields.port = read(DatabaseSettingKey::Port, QStringLiteral("3306"));
    m_fields.dataBaseName = read(DatabaseSettingKey::DataBase, QStringLiteral("DataBase"));
    m_fields.userName = read(DatabaseSettingKey::UserName, QStringLiteral("UserName"));
    m_fields.password = loadDatabasePassword();
}

void DatabaseSettingsForm::setAccessChecked(bool checked)
{
    m_okEnabled = false;
    if (checked)
        m_mode = Mode::Access;
    else if (m_mode == Mode::Access)
        m_mode = Mode::None;
}

void DatabaseSettingsForm::setSqlChecked(bool checked)
{
    m_okEnabled = false;
    if (checked)
        m_mode = Mode::Sql;
    else if (m_mode == Mode::Sql)
        m_mode = Mode::None;
}

void DatabaseSettingsForm::setFields(const Fields& fields)
{
    if (fields == m_fields)
        return;
    m_fields = fields;
    m_okEnabled = false;
}

bool DatabaseSettingsForm::testAccess()
{
    DatabaseSettings settings;
    settings.FileName = m_fields.fileName;
    bool ok = ensureDatabaseFile(settings);
    // The file must also open as a database, or the test would pass a file
    // the program cannot use at the next start.
    if (ok && !settings.FileName.isEmpty()) {
        DatabaseConnection connection(settings);
        ok = openConnection(connection, ReadCommitted);
        connection.close();
    }
    m_okEnabled = ok && m_mode == Mode::Access;
    return ok;
}

bool DatabaseSettingsForm::testSql()
{
    DatabaseSettings settings;
    bool ok = parseDatabasePort(m_fields.port, &settings.Port);
    if (ok) {
        settings.Server = m_fields.server;
        settings.DataBaseName = m_fields.dataBaseName;
        settings.UserName = m_fields.userName;
        settings.Password = m_fields.password;
        ok = DeviceDatabase::testDeviceDatabase(settings);
    }
    m_okEnabled = ok && m_mode == Mode::Sql;
    return ok;
}

bool DatabaseSettingsForm::accept()
{
    if (!m_okEnabled)
        return false;
    if (m_mode == Mode::Access) {
        save(DatabaseSettingKey::Mode, key(DatabaseSettingKey::ModeAccess));
        save(DatabaseSettingKey::FileName, m_fields.fileName);
    } else if (m_mode == Mode::Sql) {
        // The password first: if it cannot be stored protected, nothing is saved.
        if (!saveDatabasePassword(m_fields.password))
            return false;
        save(DatabaseSettingKey::Mode, key(DatabaseSettingKey::ModeSql));
        save(DatabaseSettingKey::Server, m_fields.server);
        save(DatabaseSettingKey::Port, m_fields.port.trimmed());
        save(DatabaseSettingKey::DataBase, m_fields.dataBaseName);
        save(DatabaseSettingKey::UserName, m_fields.userName);
    }
    return true;
}
