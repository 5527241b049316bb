#include "app/Application.h"

#include "app/DataFileAccessRepair.h"
#include "link/LinkCipherSetup.h"
#include "link/clsCommonEncryption.h"
#include "link/ports/LinkPortSet.h"
#include "link/ports/LinkPortSettings.h"
#include "mirror/LinkMirrorPort.h"
#include "mirror/MirrorLink.h"
#include "platform/SecretBox.h"
#include "register/DeviceTable.h"
#include "register/MonitoredInfoList.h"
#include "register/RegisterSettings.h"
#include "register/db/DatabaseSettings.h"
#include "register/db/DeviceDatabase.h"
#include "register/db/UnstoredRows.h"
#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Frontend.h"
#include "shell/Instance.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/TimeText.h"
#include "shell/TraceFlags.h"
#include "shell/help/DynamicHelp.h"

#include <QElapsedTimer>

namespace {
const QString kMain = QStringLiteral("Main");
const QString kNetwork = QStringLiteral("Network");
constexpr qint64 kDatabaseRowsPerTickMs = 25;

QString settingText(const RegisterSettingKey& setting)
{
    return GetSettingString(QLatin1String(setting.section), QLatin1String(setting.key), QString());
}

template <typename Hook, typename... Args>
void runHook(const Hook& hook, Args&&... args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}
}  // namespace

Application::Application(Clock& clock, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_cipher(std::make_unique<clsCommonEncryption>()),
      m_table(std::make_unique<DeviceTable>()),
      m_database(std::make_unique<DeviceDatabase>())
{
    ChangeActions& actions = *this;
    StatusDisplay& status = *this;
    m_reports = std::make_unique<MonitoredInfoList>(*m_table, *m_database, actions, status);
    m_database->setClock(&m_clock);
    m_mainTimer.setInterval(55);
    connect(&m_mainTimer, &QTimer::timeout, this, &Application::mainTick);
    m_catchUpTimer.setSingleShot(true);
    m_catchUpTimer.setInterval(0);
    connect(&m_catchUpTimer, &QTimer::timeout, this, [this] {
        if (!m_stopped && !m_reports->isEmpty())
            applyPendingReports();
    });
}

Application::~Application() { shutdown(); }

bool Application::start()
{
    step("Application start");
    DataFileAccessRepair accessRepair;
    m_startResult = ApplicationStart(m_clock, m_instanceLock, &accessRepair, m_values);
    if (m_startResult != StartResult::Passed)
        return false;
    m_startCompleted = true;
    if (!startUp()) {
        // Nothing of this run is worth keeping: the shutdown saves no state.
        m_startCompleted = false;
        return false;
    }
    return true;
}

// The step names are handed to this trace hook; it writes nothing.
void Application::step(const char* name) { DebugOut(QLatin1String(name)); }

bool Application::startUp()
{
    step("Load window position");
    runHook(m_hooks.loadWindowPosition);
    step("Set icon");
    runHook(m_hooks.setIcon);

    step("Set traceflags");
    LoadTraceFlags(GetSettingString(kMain, QStringLiteral("TraceFlags"), DefaultTraceFlagsText()));
    m_minuteMarker = 60;  // so the first tick does the minute work
    m_mainTickCounter = 1;

    step("Creating menu");
    runHook(m_hooks.createMenu);
    step("Create popup menu");
    runHook(m_hooks.createPopupMenu);

    m_table->SetVisibleCols(GetSettingString(QStringLiteral("Grid"), QStringLiteral("VisibleCols"), QString()));
    step("Build device grid");
    runHook(m_hooks.buildDeviceGrid);

    const qint16 language = GetSettingInt(kMain, QStringLiteral("Language"), 0);
    SetCurrentLanguage(language == 1 ? Language::English : Language::German);
    SaveSettingInt(kMain, QStringLiteral("Language"), language == 1 ? 1 : 0);
    runHook(m_hooks.applyLanguage);

    step("Init encryption");
    InitLinkCipher(*m_cipher);

    step("Get network parameter");
    while (GetSettingString(kNetwork, QStringLiteral("PublicIPAddress"), QString()).isEmpty()) {
        if (m_stopRequested)
            return false;
        if (m_hooks.networkFirstRun) {
            m_hooks.networkFirstRun();
        } else {
            // Nobody to ask: the defaults stand and the public address is unknown.
            SaveSettingString(kNetwork, QStringLiteral("PublicIPAddress"), QStringLiteral("?"));
        }
    }

    // Ports and the local address take effect at start only.
    const LinkPortSettings portSettings = LinkPortSettings::FromStore(InstanceNumber());
    m_answerPort = portSettings.answerPort;
    MainTickSource& ticks = *this;
    ReportSink& sink = *this;
    m_ports = std::make_unique<LinkPortSet>(portSettings, *m_table, sink, *m_cipher, m_clock, this, &ticks);
    step("Create TCP ports");
    step("Create UDP port");
    step("Create answer port");
    step("Create callback port");
    step("Create mirror port");
    m_ports->CreatePorts();
    m_mirrorPort = std::make_unique<LinkMirrorPort>(*m_ports);
    MirrorEvents& mirrorEvents = *this;
    MirrorRegister& mirrorRegister = *this;
    StatusDisplay& status = *this;
    m_mirror = std::make_unique<MirrorLink>(*m_mirrorPort, *m_table, mirrorRegister, status, mirrorEvents, m_clock,
                                            m_values.versionText, MirrorSettingsSource(), this);
    m_ports->setMirrorHandler(m_mirror.get());

    SetProgramDataDir(QStringLiteral("DB"));
    step("Get database parameter");
    while (StoredDatabaseMode().isEmpty()) {
        if (m_stopRequested)
            return false;
        if (m_hooks.databaseFirstRun) {
            m_hooks.databaseFirstRun();
        } else {
            SaveSettingString(QLatin1String(DatabaseSettingKey::Section), QLatin1String(DatabaseSettingKey::Mode),
                              QLatin1String(DatabaseSettingKey::ModeAccess));
            SaveSettingString(QLatin1String(DatabaseSettingKey::Section), QLatin1String(DatabaseSettingKey::FileName),
                              DefaultDatabaseFile());
        }
    }

    SetProgramDataDir(QStringLiteral("Export"));
    SetProgramDataDir(QStringLiteral("Bat"));
    step("Load actions");
    runHook(m_hooks.loadActions);

    step("Load DB settings");
    if (!m_database->OpenDeviceDatabase(LoadDatabaseSettings())) {
        ShowMessage(Tr(QStringLiteral("Datenbank konnte nicht initialisiert werden !"),
                       QStringLiteral("Database can't be initialized !")),
                    0, QStringLiteral("TALU"));
    }
    step("Load grid from DB");
    if (!m_database->LoadGridFromDataBase([this](const QString& item) { m_reports->AppendMonitoredInfo(item); })) {
        ShowMessage(Tr(QStringLiteral("Datenbank konnte nicht geladen werden !"), QStringLiteral("Database can't be loaded !")),
                    0, QStringLiteral("TALU"));
    }

    restoreUnstoredRows();
    // Reports that were still pending at the last shutdown.
    m_reports->RestoreUpdateList();

    step("Init dynamic help");
    InitDynamicHelp(m_values.installFolder, m_values.captionText);
    step("Create help JS");
    CreateHelpJS();

    m_ports->EmptyUdpQueue();
    m_balloonTimeout = GetSettingInt(kMain, QStringLiteral("BalloonTimeout"), 5);
    m_reportTimeBudgetMs = GetSettingInt(QLatin1String(RegisterSettings::ReportTimeBudget.section),
                                         QLatin1String(RegisterSettings::ReportTimeBudget.key), 25);
    m_supervision = GetSettingInt(QStringLiteral("Settings"), QStringLiteral("Supervision"), 1500);

    m_table->SetSortOrder(GetSettingString(QStringLiteral("Grid"), QStringLiteral("SortOrder"), QString()));
    m_mirror->deletedDevices().load(
        GetSettingString(QStringLiteral("MirrorServer"), QStringLiteral("DeletedDevices"), QString()));

    step("Build tray icon");
    runHook(m_hooks.buildTrayIcon);
    m_ports->RequestTcpListener();

    step("Update public IP ads");
    runHook(m_hooks.updateCaption);
    step("Init PushOver");
    runHook(m_hooks.initPushOver);

    m_mainTimer.start();

    step("Start notification");
    runHook(m_hooks.startNotification);
    step("Init mirror link");
    m_mirror->InitMirrorLink();
    runHook(m_hooks.initMirrorLink);
    return true;
}

void Application::mainTick()
{
    ++m_mainTickCounter;
    if (m_ports)
        m_ports->OnMainTick();  // arming the next TCP listener, closing idle connections

    const int minute = m_clock.now().time().minute();
    if (minute != m_minuteMarker) {
        runHook(m_hooks.overdueSupervision);
        m_minuteMarker = minute;
    }
    if (!m_reports->isEmpty()) {
        applyPendingReports();
    } else {
        // Rows the database did not take, once the wait after the last
        // failed attempt has passed.
        m_database->StoreUnstoredRows();
    }
    if (m_unstoredRowsSaved && m_database->unstoredRows().isEmpty()) {
        // Stored now: the copy kept for a restart would bring old rows back.
        SaveSettingString(QLatin1String(RegisterSettings::UnstoredRows.section),
                          QLatin1String(RegisterSettings::UnstoredRows.key), QString());
        m_unstoredRowsSaved = false;
    }
    runHook(m_hooks.statusCountdown);
}

// Pending reports in arrival order for the tick's time budget, at least one;
// a report is answerable from the table once its tick has applied it. The
// rows they write go to the database in one transaction at the end.
void Application::applyPendingReports()
{
    QElapsedTimer spent;
    spent.start();
    m_database->BeginBatch();
    if (m_reportTimeBudgetMs > 0) {
        do
            m_reports->UpdateFromList();
        while (!m_reports->isEmpty() && spent.elapsed() < m_reportTimeBudgetMs);
    } else {
        // One device report per tick. Rows read back from the database still
        // fill the budget: one per tick would keep a large fleet out of the
        // table for an hour after a start.
        const bool databaseRows = m_reports->frontIsDatabaseRow();
        m_reports->UpdateFromList();
        while (databaseRows && m_reports->frontIsDatabaseRow() && spent.elapsed() < kDatabaseRowsPerTickMs)
            m_reports->UpdateFromList();
    }
    m_database->EndBatch();
    runHook(m_hooks.afterReportBatch);
    // A backlog is worked off between the ticks too, one budget at a time,
    // with the sockets served in between: a tick alone gives reports less
    // than half of the time.
    if (m_reportTimeBudgetMs > 0 && !m_reports->isEmpty())
        m_catchUpTimer.start();
}

// Rows the database had not taken when the last run stopped: shown after the
// stored rows (they are newer) and stored again.
void Application::restoreUnstoredRows()
{
    const std::vector<DeviceEntry> rows = ParseUnstoredRowsText(settingText(RegisterSettings::UnstoredRows));
    for (const DeviceEntry& entry : rows) {
        m_reports->AppendMonitoredInfo(MonitoredInfoList::DatabaseRowItem(entry));
        m_database->KeepUnstored(entry);
    }
    m_unstoredRowsSaved = !rows.empty();
}

// A last attempt for the rows the database has not taken; what it still
// refuses is kept in the settings for the next start. The rows are saved as
// the table shows them, so no address is left out.
void Application::saveUnstoredRows()
{
    int before = 0;
    do {
        before = m_database->unstoredRows().count();
        m_database->StoreUnstoredRows(true);
    } while (m_database->unstoredRows().count() > 0 && m_database->unstoredRows().count() < before);

    std::vector<DeviceEntry> rows = m_database->unstoredRows().rows();
    for (DeviceEntry& entry : rows) {
        const int row = m_table->FindRowBySerial(entry.SerialNumber);
        if (row > 0)
            entry = m_table->ReadDeviceRow(row);
    }
    if (!rows.empty())
        LogMain(QStringLiteral("%1 devices not stored in the database: kept for the next start").arg(rows.size()));
    SaveSettingString(QLatin1String(RegisterSettings::UnstoredRows.section),
                      QLatin1String(RegisterSettings::UnstoredRows.key), UnstoredRowsText(rows));
}

void Application::shutdown()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_terminating = true;
    m_mainTimer.stop();
    m_catchUpTimer.stop();

    runHook(m_hooks.terminationNotification);
    runHook(m_hooks.closeDialogs);
    runHook(m_hooks.removeTrayIcon);
    if (m_mirror)
        m_mirror->Stop();
    if (m_ports)
        m_ports->ReleasePorts();

    if (m_startCompleted && m_mirror) {
        SaveSettingString(QStringLiteral("MirrorServer"), QStringLiteral("DeletedDevices"),
                          m_mirror->deletedDevices().text());
        m_table->SaveSettings();
        SaveSettingInt(QStringLiteral("Settings"), QStringLiteral("Supervision"), m_supervision);
        SaveSettingHex(kNetwork, QStringLiteral("AnswerPort"), m_answerPort);
        SaveSettingString(kMain, QStringLiteral("TraceFlags"), CurrentTraceFlagsText());
        m_reports->SaveUpdateList();
        saveUnstoredRows();
        SaveSettingInt(kMain, QStringLiteral("BalloonTimeout"), m_balloonTimeout);
        runHook(m_hooks.saveWindowPlacement);
    }
    EndDynamicHelp();
    ApplicationStop();
}

void Application::ApplicationStop()
{
    if (SettingsStoreState() == SettingsState::Open)
        SaveSettingString(QString(), QStringLiteral("LastStop"), RenderRegional(m_clock.now()));
    m_instanceLock.release();
    CloseSettingsStore();
}

QStringList Application::locationReport() const
{
    QStringList lines;
    if (m_ports) {
        const LinkPortSettings& ports = m_ports->settings();
        const QString local = ports.localIPAddress;
        lines << QStringLiteral("Device reports and requests: UDP %1:%2, TCP port %2 on all addresses")
                     .arg(local).arg(m_ports->linkPortNumber())
              << QStringLiteral("UDP answers from %1:%2, call-backs from %1:%3")
                     .arg(local).arg(ports.answerPort).arg(ports.callBackPort);
    }
    lines << QStringLiteral("Data folder:   ") + ProgramDataFolder()
          << QStringLiteral("Settings file: ") + SettingsFilePath()
          << QStringLiteral("Key file:      ") + SecretBox::defaultKeyFile()
          << QStringLiteral("Database:      ") + BuildConnectionString(m_database->settings())
          << QStringLiteral("Log folder:    ") + m_values.logFolder;
    return lines;
}

QString Application::deletedDevices() const { return m_mirror ? m_mirror->deletedDevices().text() : QString(); }

void Application::AppendMonitoredInfo(const QString& item) { m_reports->AppendMonitoredInfo(item); }

void Application::ShowLastUpdate(const QString& text)
{
    m_lastUpdateText = text;
    runHook(m_hooks.showLastUpdate, text);
}

void Application::DeleteDevice(const QString& serialNumber)
{
    m_database->DeleteDeviceFromDB(serialNumber);
    const int row = m_table->FindRowBySerial(serialNumber);
    if (row > 0)
        m_table->RemoveRow(row);
    if (m_mirror)
        m_mirror->deletedDevices().append(serialNumber);
    m_table->Refresh();
}

void Application::MirrorStatus(const QString& text)
{
    if (m_hooks.showMirrorStatus) {
        m_hooks.showMirrorStatus(text);
        return;
    }
    // Headless the log shows the status; while rows stream by, once a second.
    if (text == m_mirrorStatus)
        return;
    const bool perRow = text.startsWith(Tr(QStringLiteral("Synchronisiere "), QStringLiteral("Synchronizing ")))
                        || text.startsWith(Tr(QStringLiteral("Lösche "), QStringLiteral("Deleting ")));
    const qint64 now = m_clock.msecsSinceEpoch();
    const bool wasPerRow = m_mirrorStatus.startsWith(Tr(QStringLiteral("Synchronisiere "), QStringLiteral("Synchronizing ")))
                           || m_mirrorStatus.startsWith(Tr(QStringLiteral("Lösche "), QStringLiteral("Deleting ")));
    m_mirrorStatus = text;
    if (perRow && wasPerRow && now - m_mirrorStatusLoggedMs < 1000)
        return;
    m_mirrorStatusLoggedMs = now;
    WriteLog(QStringLiteral("Mirror"), QStringLiteral("Status: ") + text);
}

void Application::NotifyMirror(const QString& message)
{
    if (m_hooks.notify)
        m_hooks.notify(message, 0);
    else
        WriteLog(QStringLiteral("Mirror"), QStringLiteral("Notification: ") + message);
}

// Rows from the mirror peer arrive between ticks, hundreds a second while
// the tables catch up: they join the rows the next tick stores in one
// transaction, and a failed store keeps them as it keeps reports. A side
// stopped before that gets them again, as every reconnection offers all rows.
bool Application::StoreEntry(const DeviceEntry& entry)
{
    m_database->KeepUnstored(entry);
    return true;
}

bool Application::DeleteDeviceFromDB(const QString& serialNumber) { return m_database->DeleteDeviceFromDB(serialNumber); }

bool Application::DoChangeActions(const DeviceEntry& entry, bool fromDatabase)
{
    return m_changeActions == nullptr || m_changeActions->DoChangeActions(entry, fromDatabase);
}
