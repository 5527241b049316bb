#pragma once

#include "register/db/DatabaseSettings.h"
#include "shell/Result.h"

#include <QString>

#include <optional>

// What the database settings dialog edits, and the rules behind its buttons,
// free of widgets. The window shows these values and forwards clicks here.
class DatabaseSettingsForm {
public:
    enum class Mode { None, Access, Sql };

    struct Fields {
        QString fileName;
        QString server;
        QString port;
        QString databaseName;
        QString userName;
        QString password;
        bool operator==(const Fields&) const = default;
    };

    // Reads the stored mode and values with the dialog's defaults.
    DatabaseSettingsForm();

    Mode mode() const { return m_mode; }
    const Fields& fields() const { return m_fields; }
    bool okEnabled() const { return m_okEnabled; }
    bool fileNameEnabled() const { return m_mode == Mode::Access; }
    bool serverFieldsEnabled() const { return m_mode == Mode::Sql; }

    // Checking a frame chooses its mode and unchecks the other; unchecking
    // leaves no mode. Either way OK waits for a new test.
    void setAccessChecked(bool checked);
    void setSqlChecked(bool checked);
    // Edited values must pass a test again before they can be saved.
    void setFields(const Fields& fields);

    // The Test buttons; OK is enabled exactly when the test succeeds.
    bool testAccess();
    bool testSql();
    // Why the last test failed, as the database or the system says it.
    const QString& lastFailure() const { return m_failure; }

    // The server fields as settings; nothing while the port is no port.
    std::optional<DatabaseSettings> serverSettings() const;
    // Whether the server takes a connection: opened and closed again on a
    // connection of its own, reporting nothing, so it may run on a worker
    // thread while the window stays usable.
    static Status reachServer(const DatabaseSettings& settings);
    // The SQL test once reachServer has answered: a reached server gets the
    // whole test, an unreached one fails it with its reason (reported).
    bool takeServerResult(const Status& reached);

    // OK: saves the chosen mode and its values. False (nothing saved) while
    // OK is disabled.
    bool accept();

private:
    Mode m_mode = Mode::None;
    Fields m_fields;
    bool m_okEnabled = false;
    QString m_failure;
};
