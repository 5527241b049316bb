#include "actions/ChangeActionRunner.h"

#include "actions/BatchFiles.h"
#include "actions/DeviceTableExport.h"
#include "actions/EnvironmentVariables.h"
#include "actions/SoundPlayer.h"
#include "actions/SpeechVoice.h"
#include "platform/FreeMemory.h"
#include "register/DeviceTable.h"
#include "register/ExpandPlaceholders.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Paths.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <memory>
#include <utility>

QString actionPathFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString envVariableName(const DeviceEntry& entry, const QString& nameTemplate)
{
    QString name = expandPlaceholders(entry, nameTemplate);
    name.remove(QLatin1Char(' '));
    return name;
}

ChangeActionRunner::ChangeActionRunner(const DeviceTable& table) : m_table(table)
{
    QObject::connect(&m_exportWatcher, &QFutureWatcherBase::finished, &m_exportWatcher, [this] {
        collectExport();
        runPendingExports();
        releaseIdleSnapshot();
    });
    m_copyTimer.setSingleShot(true);
    m_copyTimer.setInterval(0);
    QObject::connect(&m_copyTimer, &QTimer::timeout, &m_copyTimer, [this] { continueExportCopy(); });
}

ChangeActionRunner::~ChangeActionRunner()
{
    // The worker only holds its copy of the cells, but it must not outlive
    // us. (A collected future has handed its result over and is waited for no more.)
    if (m_copying)
        m_table.cancelCopy();
    if (m_exportRunning)
        m_exportWatcher.waitForFinished();
}

void ChangeActionRunner::loadSettings() { m_settings = loadActionSettings(); }

Status ChangeActionRunner::doChangeActions(const DeviceEntry& entry, bool fromDatabase)
{
    m_csvDue = m_csvDue || m_settings.exportCsv;
    m_htmlDue = m_htmlDue || m_settings.exportHtml;
    if (m_settings.updateBat)
        updateBatches(entry, m_settings.updateBatPattern);
    if (m_settings.updateEnvVars) {
        const DeviceEntry safe = singleLineEntry(entry);
        m_pendingEnv.append({envVariableName(safe, m_settings.envVarNames),
                             expandPlaceholders(safe, m_settings.envVarValues)});
    }
    if (fromDatabase)
        return {};
    if (m_settings.beep) {
        ++m_beeps;
        currentFrontend().beep();
    }
    if (m_settings.playSound)
        playWavFile(m_settings.soundFile, false);
    if (m_settings.speak)
        ::speak(expandPlaceholders(entry, m_settings.speakPattern), m_settings.voice, m_settings.rate,
                m_settings.volume);
    return {};
}

void ChangeActionRunner::runPendingActions()
{
    writePendingEnvironment();
    runPendingExports();
}

void ChangeActionRunner::finishPendingActions()
{
    writePendingEnvironment();
    collectExport();
    abandonExportCopy();  // taken again whole, at once
    if (exportsPending()) {
        ExportJob job = takeExportJob();
        reportOutcome(writeExports(job));
    }
    releaseIdleSnapshot();
}

void ChangeActionRunner::releaseIdleSnapshot()
{
    if (exportRunning() || exportsPending() || m_spareSnapshot.rows.isEmpty())
        return;
    // Given back on a worker: handing hundreds of MB back to the system
    // takes tens of milliseconds.
    auto idle = std::make_shared<ExportSnapshot>(std::exchange(m_spareSnapshot, ExportSnapshot()));
    QThreadPool::globalInstance()->start([idle]() mutable {
        idle.reset();
        giveBackFreeMemory();  // its blocks lie among memory still in use
    });
}

void ChangeActionRunner::writePendingEnvironment()
{
    if (m_pendingEnv.isEmpty())
        return;
    const QList<EnvVariable> variables = std::exchange(m_pendingEnv, {});
    setEnvVariables(variables, EnvScope::System);
}

void ChangeActionRunner::runPendingExports()
{
    if (exportRunning() || !exportsPending())
        return;
    ExportJob job = dueExportJob();
    if (!job.csv && !job.html)
        return;
    m_copyJob = std::move(job);
    m_copyJob.snapshot = std::exchange(m_spareSnapshot, ExportSnapshot());
    beginExportSnapshot(m_table, currentLanguage(), m_copyJob.snapshot);
    m_copying = true;
    continueExportCopy();
}

void ChangeActionRunner::continueExportCopy()
{
    // A turn of the event loop may wait this long for the copy.
    constexpr std::chrono::milliseconds StepTime(4);
    if (!m_copying)
        return;
    if (!continueExportSnapshot(m_table, currentLanguage(), m_copyJob.snapshot, m_copyStepRows, StepTime)) {
        m_copyTimer.start();
        return;
    }
    m_copying = false;
    m_exportRunning = true;
    // Held by pointer: the job owns the snapshot's memory and is never copied.
    auto job = std::make_shared<ExportJob>(std::exchange(m_copyJob, ExportJob()));
    m_exportWatcher.setFuture(QtConcurrent::run([job] { return writeExports(*job); }));
}

void ChangeActionRunner::abandonExportCopy()
{
    if (!m_copying)
        return;
    m_table.cancelCopy();
    m_copyTimer.stop();
    m_copying = false;
    m_csvDue = m_csvDue || m_copyJob.csv;
    m_htmlDue = m_htmlDue || m_copyJob.html;
    m_spareSnapshot = std::move(m_copyJob.snapshot);
    m_copyJob = ExportJob();
}

ChangeActionRunner::ExportJob ChangeActionRunner::dueExportJob()
{
    ExportJob job;
    job.csv = m_csvDue && folderReady(m_csv, m_settings.exportCsvPath);
    job.html = m_htmlDue && folderReady(m_html, m_settings.exportHtmlPath);
    m_csvDue = false;
    m_htmlDue = false;
    job.csvPath = m_settings.exportCsvPath;
    job.htmlPath = m_settings.exportHtmlPath;
    return job;
}

ChangeActionRunner::ExportJob ChangeActionRunner::takeExportJob()
{
    ExportJob job = dueExportJob();
    if (job.csv || job.html) {
        takeExportSnapshot(m_table, currentLanguage(), m_spareSnapshot);
        job.snapshot = std::exchange(m_spareSnapshot, ExportSnapshot());
    }
    return job;
}

ChangeActionRunner::ExportOutcome ChangeActionRunner::writeExports(ExportJob& job)
{
    ExportOutcome outcome;
    // Written piece by piece: the files of a million rows are hundreds of MB.
    auto write = [&job](const QString& path, bool (*build)(const ExportSnapshot&, const PieceWriter&),
                        QString& error) {
        const auto pieces = [&job, build](const PieceWriter& writer) { return build(job.snapshot, writer); };
        if (!replaceFileByPieces(path, pieces, &error) && error.isEmpty())
            error = QStringLiteral("?");
    };
    if (job.csv) {
        outcome.csvPath = job.csvPath;
        write(job.csvPath, &writeDeviceTableCsv, outcome.csvError);
    }
    if (job.html) {
        outcome.htmlPath = job.htmlPath;
        write(job.htmlPath, &writeDeviceTableHtml, outcome.htmlError);
    }
    outcome.snapshot = std::move(job.snapshot);
    return outcome;
}

void ChangeActionRunner::collectExport()
{
    if (!m_exportRunning)
        return;  // collected already (the finished signal can come after a wait)
    m_exportWatcher.waitForFinished();
    m_exportRunning = false;
    reportOutcome(m_exportWatcher.future().takeResult());
}

void ChangeActionRunner::reportOutcome(ExportOutcome outcome)
{
    m_spareSnapshot = std::move(outcome.snapshot);
    if (!outcome.csvPath.isEmpty())
        reportFile(m_csv, outcome.csvPath, outcome.csvError);
    if (!outcome.htmlPath.isEmpty())
        reportFile(m_html, outcome.htmlPath, outcome.htmlError);
}

bool ChangeActionRunner::folderReady(ExportTarget& target, const QString& path)
{
    const QString folder = actionPathFolder(path);
    if (folder.isEmpty() || folderExists(folder) || makeFolder(folder, true))
        return true;
    const int error = errno;
    // Tried again at every export (the parent may appear), shown once.
    const QString problem = QStringLiteral("folder ") + folder;
    if (target.problem != problem) {
        target.problem = problem;
        showFolderProblem(folder, error);
    }
    return false;
}

void ChangeActionRunner::reportFile(ExportTarget& target, const QString& path, const QString& error)
{
    if (error.isEmpty()) {
        target.problem.clear();
        fileWritten(path);
        return;
    }
    const QString problem = QStringLiteral("file ") + path + QLatin1Char(' ') + error;
    if (target.problem == problem)
        return;
    target.problem = problem;
    reportFileError(QStringLiteral("der Datei ") + path, error);
}
