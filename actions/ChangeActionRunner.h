#pragma once

#include "actions/ActionSettings.h"
#include "register/ChangeActions.h"

#include <QString>

class DeviceTable;

// Runs the actions for every applied report, in this order: exports, batch
// files, environment variable, then (not for rows read from the database)
// beep, sound and speech.
//
// The exports write the whole table, so they are not written per report:
// DoChangeActions only marks them due and RunPendingExports, called once
// after a batch of reports, writes the files. They still show the last
// applied report.
class ChangeActionRunner final : public ChangeActions {
public:
    explicit ChangeActionRunner(const DeviceTable& table);

    const ActionSettings& settings() const { return m_settings; }
    // Takes effect with the next report (the actions dialog's OK).
    void setSettings(const ActionSettings& settings) { m_settings = settings; }
    // LoadActionSettings into this runner.
    void LoadSettings();

    bool DoChangeActions(const DeviceEntry& entry, bool fromDatabase) override;

    // Writes the CSV and HTML files that DoChangeActions marked due.
    void RunPendingExports();
    bool exportsPending() const { return m_csvDue || m_htmlDue; }

    // The beep goes through the front end; tests count it here.
    int beepCount() const { return m_beeps; }

private:
    // One problem (a folder that cannot be made, a file that cannot be
    // written) is shown once, not for every report, until the export works again.
    struct ExportTarget {
        QString problem;
    };
    void exportTo(ExportTarget& target, const QString& path, const QByteArray& bytes);

    const DeviceTable& m_table;
    ActionSettings m_settings;
    bool m_csvDue = false;
    bool m_htmlDue = false;
    ExportTarget m_csv;
    ExportTarget m_html;
    int m_beeps = 0;
};

// The folder of an action path: the text before its last separator; empty
// when it has none (the file is then addressed by its name alone).
QString ActionPathFolder(const QString& path);

// Environment variable name and value for an entry: the expanded name
// without blanks, the expanded value.
QString EnvVariableName(const DeviceEntry& entry, const QString& nameTemplate);
