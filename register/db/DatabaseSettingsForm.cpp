/*
 * Keeps the state of the database settings dialog: the chosen mode, the edited fields and whether
 * they may be accepted. It starts from the stored settings; a changed field or a mode click
 * withdraws the permission, and a passed test of the chosen mode grants it. accept then stores
 * that mode's settings. The server test can also run in steps: serverSettings takes a copy of the
 * fields, reachServer tries the connection without touching the form, and takeServerResult brings
 * the outcome back.
 */
#include "register/db/DatabaseSettingsForm.h"

#include "register/db/DatabaseAccess.h"
#include "register/db/DatabaseConnection.h"
#include "register/db/DatabaseSettings.h"
#include "register/db/DeviceDatabase.h"
#include "shell/ErrorReport.h"
#include "shell/Settings.h"

DatabaseSettingsForm::DatabaseSettingsForm()
{
    const QString mode = storedDatabaseMode();
    if (mode == QLatin1String(DatabaseKeys::ModeAccess))
        m_mode = Mode::Access;
    else if (mode == QLatin1String(DatabaseKeys::ModeSql))
        m_mode = Mode::Sql;
    m_fields.fileName = readSetting(DatabaseKeys::FileName, defaultDatabaseFile());
    m_fields.server = readSetting(DatabaseKeys::Server);
    m_fields.port = readSetting(DatabaseKeys::Port);
    m_fields.databaseName = readSetting(DatabaseKeys::DataBase, QLatin1String(DatabaseKeys::DataBaseShownByDialog));
    m_fields.userName = readSetting(DatabaseKeys::UserName);
    m_fields.password = loadDatabasePassword();
}

// Unchecking clears the mode only while it is still Access. When the user switches,
// setSqlChecked(true) may come before setAccessChecked(false), and Sql must then survive.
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
    // Passing the same fields again keeps a passed test valid.
    if (fields == m_fields)
        return;
    m_fields = fields;
    m_okEnabled = false;
}

bool DatabaseSettingsForm::testAccess()
{
    DatabaseSettings settings;
    settings.fileName = m_fields.fileName;
    // This creates a missing file, so a passed test leaves one on disk even if accept is never
    // called.
    Status status = ensureDatabaseFile(settings);
    // The file must also open as a database, or the test would pass a file
    // the program cannot use at the next start.
    if (status && !settings.fileName.isEmpty()) {
        DatabaseConnection connection(settings);
        status = openConnection(connection, ReadCommitted);
        connection.close();
    }
    m_failure = status ? QString() : status.error().message;
    // Testing the file while Sql is chosen can return true and still leaves accept disabled.
    m_okEnabled = status.ok() && m_mode == Mode::Access;
    return status.ok();
}

std::optional<DatabaseSettings> DatabaseSettingsForm::serverSettings() const
{
    // fileName stays empty, which is what makes this record a server one.
    DatabaseSettings settings;
    if (!parseDatabasePort(m_fields.port, &settings.port) || settings.port < 1 || settings.port > 65535)
        return std::nullopt;
    settings.server = m_fields.server;
    settings.databaseName = m_fields.databaseName;
    settings.userName = m_fields.userName;
    settings.password = m_fields.password;
    return settings;
}

Status DatabaseSettingsForm::reachServer(const DatabaseSettings& settings)
{
    // The connection is made, opened and closed within this call, since Qt ties a connection to
    // the thread that created it. A failure is only returned; takeServerResult reports it.
    DatabaseConnection connection(settings);
    const Status opened = connection.open(ReadCommitted);
    connection.close();
    return opened;
}

bool DatabaseSettingsForm::takeServerResult(const Status& reached)
{
    // Reaching the server does not yet allow accepting. testSql reads the fields anew, so edits
    // made since the attempt are tested too.
    if (reached)
        return testSql();
    reportFailure(QStringLiteral("Can't create / open database connection"), reached.error());
    m_failure = reached.error().message;
    m_okEnabled = false;
    return false;
}

bool DatabaseSettingsForm::testSql()
{
    const std::optional<DatabaseSettings> settings = serverSettings();
    // A bad port fails here without a connection attempt.
    Status status = settings ? DeviceDatabase::testDeviceDatabase(*settings)
                             : Status(Error{0, QStringLiteral("the port is no number from 1 to 65535"), QStringLiteral("TALU")});
    m_failure = status ? QString() : status.error().message;
    m_okEnabled = status.ok() && m_mode == Mode::Sql;
    return status.ok();
}

bool DatabaseSettingsForm::accept()
{
    if (!m_okEnabled)
        return false;
    if (m_mode == Mode::Access) {
        // Only the chosen mode's keys are written; those of the other mode keep their stored
        // values.
        writeSetting(DatabaseKeys::Mode, QLatin1String(DatabaseKeys::ModeAccess));
        writeSetting(DatabaseKeys::FileName, m_fields.fileName);
    } else if (m_mode == Mode::Sql) {
        // The password first: if it cannot be stored protected, nothing is saved.
        if (!saveDatabasePassword(m_fields.password))
            return false;
        writeSetting(DatabaseKeys::Mode, QLatin1String(DatabaseKeys::ModeSql));
        writeSetting(DatabaseKeys::Server, m_fields.server);
        // parseDatabasePort ignores outer blanks, so " 3306 " passes the test and is stored as
        // "3306".
        writeSetting(DatabaseKeys::Port, m_fields.port.trimmed());
        writeSetting(DatabaseKeys::DataBase, m_fields.databaseName);
        writeSetting(DatabaseKeys::UserName, m_fields.userName);
    }
    return true;
}
