#pragma once

#include "actions/ActionSettings.h"
#include "actions/DeviceTableExport.h"
#include "actions/EnvironmentVariables.h"
#include "register/ChangeActions.h"

#include <QFutureWatcher>
#include <QString>
#include <QTimer>

class DeviceTable;

// Runs the actions for every applied report, in this order: exports, batch
// files, environment variable, then (not for rows read from the database)
// beep, sound and speech.
//
// The exports write the whole table, so they are not written per report:
// doChangeActions only marks them due and runPendingActions, called once
// after a batch of reports, writes the files. They still show the last
// applied report. The environment file likewise holds one line per device
// and is rewritten once per batch with every variable of its reports, not
// once per report. At fleet size building and writing them takes seconds,
// so only a copy of the cells is taken on the main thread and the files are
// written on a worker; exports that fall due meanwhile are written once, when
// it has finished. Even the copy takes tens of milliseconds at a million
// rows: it is taken a few milliseconds at a time, one piece per turn of the
// event loop, and shows the table as it is when its last piece is taken.
// While exports follow one another the copy's memory is reused (taking a
// copy into fresh memory costs as much again as the copying); it is given
// back once none is due.
class ChangeActionRunner final : public ChangeActions {
public:
    explicit ChangeActionRunner(const DeviceTable& table);
    ~ChangeActionRunner() override;
    ChangeActionRunner(const ChangeActionRunner&) = delete;
    ChangeActionRunner& operator=(const ChangeActionRunner&) = delete;

    const ActionSettings& settings() const { return m_settings; }
    // Takes effect with the next report (the actions dialog's OK).
    void setSettings(const ActionSettings& settings) { m_settings = settings; }
    // loadActionSettings into this runner.
    void loadSettings();

    Status doChangeActions(const DeviceEntry& entry, bool fromDatabase) override;

    // After a batch of reports: writes the environment variables of the
    // batch, and starts writing the CSV and HTML files that doChangeActions
    // marked due unless an earlier export is still being written.
    void runPendingActions();
    // Writes the environment variables, waits for the export being written,
    // then writes what is still due (at shutdown, and where a caller needs
    // the files at once).
    void finishPendingActions();
    bool exportsPending() const { return m_csvDue || m_htmlDue; }
    // Being copied or written.
    bool exportRunning() const { return m_copying || m_exportRunning; }
    // At most this many rows copied per turn (0: as many as a few
    // milliseconds allow), so tests can change the table between pieces.
    void setCopyStepRows(int rows) { m_copyStepRows = rows; }

    // The beep goes through the front end; tests count it here.
    int beepCount() const { return m_beeps; }

private:
    // One problem (a folder that cannot be made, a file that cannot be
    // written) is shown once, not for every report, until the export works again.
    struct ExportTarget {
        QString problem;
    };
    struct ExportJob {
        bool csv = false;
        bool html = false;
        QString csvPath;
        QString htmlPath;
        ExportSnapshot snapshot;
    };
    struct ExportOutcome {
        QString csvPath;
        QString htmlPath;
        QString csvError;  // empty: written (or not due)
        QString htmlError;
        ExportSnapshot snapshot;  // handed back for the next export
    };
    static ExportOutcome writeExports(ExportJob& job);
    void runPendingExports();
    void continueExportCopy();
    // The export under way is dropped and becomes due again.
    void abandonExportCopy();
    void writePendingEnvironment();
    // The files due and ready, without their snapshot.
    ExportJob dueExportJob();
    ExportJob takeExportJob();
    bool folderReady(ExportTarget& target, const QString& path);
    void collectExport();
    // Reports the outcome and keeps its snapshot's memory for the next one.
    void reportOutcome(ExportOutcome outcome);
    void releaseIdleSnapshot();
    void reportFile(ExportTarget& target, const QString& path, const QString& error);

    const DeviceTable& m_table;
    ActionSettings m_settings;
    bool m_csvDue = false;
    bool m_htmlDue = false;
    ExportTarget m_csv;
    ExportTarget m_html;
    QList<EnvVariable> m_pendingEnv;
    QFutureWatcher<ExportOutcome> m_exportWatcher;
    bool m_exportRunning = false;  // on the worker
    bool m_copying = false;
    ExportJob m_copyJob;  // its snapshot is being copied
    QTimer m_copyTimer;
    int m_copyStepRows = 0;
    ExportSnapshot m_spareSnapshot;
    int m_beeps = 0;
};

// The folder of an action path: the text before its last separator; empty
// when it has none (the file is then addressed by its name alone).
QString actionPathFolder(const QString& path);

// Environment variable name and value for an entry: the expanded name
// without blanks, the expanded value.
QString envVariableName(const DeviceEntry& entry, const QString& nameTemplate);
