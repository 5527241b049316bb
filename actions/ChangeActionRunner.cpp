#include "actions/ChangeActionRunner.h"

#include "actions/BatchFiles.h"
#include "actions/DeviceTableExport.h"
#include "actions/EnvironmentVariables.h"
#include "actions/SoundPlayer.h"
#include "actions/SpeechVoice.h"
#include "register/DeviceTable.h"
#include "register/ExpandPlaceholders.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Paths.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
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
}

ChangeActionRunner::~ChangeActionRunner()
{
    // The worker only holds its copy of the cells, but it must not outlive
    // us. (A collected future has handed its result over and is waited for no more.)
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
    if (exportsPending())
        reportOutcome(writeExports(takeExportJob()));
    releaseIdleSnapshot();
}

void ChangeActionRunner::releaseIdleSnapshot()
{
    if (!m_exportRunning && !exportsPending())
        m_spareSnapshot = ExportSnapshot();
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
    if (m_exportRunning || !exportsPending())
        return;
    ExportJob job = takeExportJob();
    if (!job.csv && !job.html)
        return;
    m_exportRunning = true;
    m_exportWatcher.setFuture(QtConcurrent::run(&ChangeActionRunner::writeExports, std::move(job)));
}

ChangeActionRunner::ExportJob ChangeActionRunner::takeExportJob()
{
    ExportJob job;
    job.csv = m_csvDue && folderReady(m_csv, m_settings.exportCsvPath);
    job.html = m_htmlDue && folderReady(m_html, m_settings.exportHtmlPath);
    m_csvDue = false;
    m_htmlDue = false;
    job.csvPath = m_settings.exportCsvPath;
    job.htmlPath = m_settings.exportHtmlPath;
    if (job.csv || job.html) {
        takeExportSnapshot(m_table, currentLanguage(), m_spareSnapshot);
        job.snapshot = std::exchange(m_spareSnapshot, ExportSnapshot());
    }
    return job;
}

ChangeActionRunner::ExportOutcome ChangeActionRunner::writeExports(ExportJob job)
{
    ExportOutcome outcome;
    if (job.csv) {
        outcome.csvPath = job.csvPath;
        if (!replaceFileAtomically(job.csvPath, deviceTableCsv(job.snapshot), &outcome.csvError)
            && outcome.csvError.isEmpty())
            outcome.csvError = QStringLiteral("?");
    }
    if (job.html) {
        outcome.htmlPath = job.htmlPath;
        if (!replaceFileAtomically(job.htmlPath, deviceTableHtml(job.snapshot), &outcome.htmlError)
            && outcome.htmlError.isEmpty())
            outcome.htmlError = QStringLiteral("?");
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
