/*
 * Takes the process through start-up and shutdown: the settings store opens first, then folders
 * and logging are set up, then the trace flags are loaded, and shutdown closes the store last. The
 * flags are loaded only when ApplicationStart returned 0. The destructor also calls shutdown(), so
 * an owner need not do it.
 */
#include "shell/app/Application.h"

#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Instance.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/TimeText.h"
#include "shell/TraceFlags.h"

#include <QSysInfo>

Application::Application(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

Application::~Application() { shutdown(); }

bool Application::start()
{
    m_startResult = ApplicationStart();
    if (m_startResult != 0)
        return false;
    LoadTraceFlags(GetSettingString(QStringLiteral("Main"), QStringLiteral("TraceFlags"), DefaultTraceFlagsText()));
    return true;
}

int Application::ApplicationStart()
{
    SetInstanceNumber(1);
    // Called for its side effect: the first call derives the regional pattern and keeps it.
    RegionalDateTimePattern();
    InitSettingsStore(InstanceSuffix());
    // The 5 ends up in startResult(). Folders, log set-up and start counter are not reached, and
    // m_startCompleted stays false.
    if (!OpenSettingsStore())
        return 5;
    EnsureFolder(CompanyDataFolder(), false);
    EnsureFolder(ProgramDataFolder(), false);

    LogConfig config;
    config.mainLogName = QStringLiteral("TALU");
    config.internalLogName = QStringLiteral("Internal") + InstanceSuffix();
    config.appTitleVersion = QStringLiteral("TALU Version 1.4.6 deutsch");
    config.computerName = QSysInfo::machineHostName();
    ConfigureLogging(config);

    // The first run finds no counter, gets the default 0 and stores 1.
    const qint32 starts = GetSettingHex(QString(), QStringLiteral("Starts"), 0) + 1;
    SaveSettingHex(QString(), QStringLiteral("Starts"), starts);

    const DataDir logs = SetProgramDataDir(QStringLiteral("Log-Dateien"));
    const DataDir archive = SetProgramDataDir(QStringLiteral("Log-Dateien/Archiv"));
    m_logFolder = logs.path;
    config.logFolder = logs.path;
    config.archiveFolder = archive.path;
    // The first call gave logging its names but no folders; this one adds the folders just set up
    // and has to come before the log header is written.
    ConfigureLogging(config);
    WriteLogHeader(config.mainLogName, QStringLiteral("Haupt-Log"));
    LogMain(QStringLiteral("TALU zum ") + QString::number(starts) + QStringLiteral(". Mal gestartet (1.4.6 deutsch, ")
            + QSysInfo::prettyProductName() + QStringLiteral(")"));
    if (logs.result == DataDirResult::Created)
        LogMain(QStringLiteral("Unterverzeichnis ") + logs.path + QStringLiteral(" angelegt"));
    m_startCompleted = true;
    return 0;
}

void Application::shutdown()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_terminating = true;
    // After a failed start LoadTraceFlags has not run, so saving the kept text could replace the
    // user's stored flags with an empty one.
    if (m_startCompleted)
        SaveSettingString(QStringLiteral("Main"), QStringLiteral("TraceFlags"), CurrentTraceFlagsText());
    if (SettingsStoreState() == SettingsState::Open)
        SaveSettingString(QString(), QStringLiteral("LastStop"), RenderRegional(m_clock.now()));
    LogMain(QStringLiteral("TALU beendet"));
    // Has to follow the two saves above, which write to the store.
    CloseSettingsStore();
}

QStringList Application::locationReport() const
{
    return {QStringLiteral("Settings file: ") + SettingsFilePath(), QStringLiteral("Data folder:   ") + ProgramDataFolder(),
            QStringLiteral("Log folder:    ") + m_logFolder};
}
