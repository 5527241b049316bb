#include "app/Application.h"

#include "actions/ActionKeys.h"
#include "app/DataFileAccessRepair.h"
#include "app/MetricsEndpoint.h"
#include "app/StoredSecrets.h"
#include "link/LinkCipher.h"
#include "link/LinkCipherSetup.h"
#include "link/NetworkKeys.h"
#include "link/ports/LinkPortSet.h"
#include "link/ports/SocketPort.h"
#include "link/NetworkSettings.h"
#include "link/PublicAddressLookup.h"
#include "mirror/MirrorConnection.h"
#include "mirror/MirrorKeys.h"
#include "mirror/MirrorLink.h"
#include "platform/SecretBox.h"
#include "register/DeviceRegister.h"
#include "register/CellColour.h"
#include "register/DeviceTable.h"
#include "register/PendingReports.h"
#include "register/RegisterSettings.h"
#include "register/db/DatabaseSettings.h"
#include "register/db/DeviceDatabase.h"
#include "register/db/UnstoredRows.h"
#include "register/db/UnstoredRowsFile.h"
#include "register/history/DeviceHistory.h"
#include "shell/Clock.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Instance.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"
#include "shell/TimeText.h"
#include "shell/TraceFlags.h"
#include "shell/help/DynamicHelp.h"

#include <QElapsedTimer>

#include <cstdio>
#include <utility>

namespace {
constexpr qint64 kDatabaseRowsPerTickMs = 25;
// How long the shutdown waits for the database to take the kept rows.
constexpr int kShutdownStoreMs = 10000;

// The headline, then which database and why, and what the run does without it.
QString databaseProblemText(const QString& headline, const DatabaseSettings& settings, const Error& error)
{
    const QString where = settings.kind() == DatabaseKind::LocalFile
                              ? settings.fileName
                              : settings.server + QLatin1Char('/') + settings.databaseName;
    return headline + QStringLiteral("\r\n\r\n") + where + QStringLiteral(": ") + error.message + QStringLiteral("\r\n\r\n")
           + translated(QStringLiteral("TALU läuft ohne die gespeicherten Geräte weiter. Bitte prüfen Sie die "
                                      "Datenbank-Einstellungen."),
                        QStringLiteral("TALU goes on without the stored devices. Please check the database "
                                       "settings."));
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
      m_cipher(std::make_unique<LinkCipher>()),
      m_table(std::make_unique<DeviceTable>()),
      m_database(std::make_unique<DeviceDatabase>()),
      m_devices(std::make_unique<DeviceRegister>(*m_table, *m_database))
{
    ChangeActions& actions = *this;
    StatusDisplay& status = *this;
    m_reports = std::make_unique<PendingReports>(*m_table, *m_database, actions, status);
    m_database->setClock(&m_clock);
    m_history = std::make_unique<DeviceHistory>(*m_database, m_clock);
    m_devices->setDeletedListener([this](const QString& serialNumber) {
        if (m_mirror)
            m_mirror->deletedDevices().append(serialNumber);
    });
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
    m_startResult = applicationStart(m_clock, m_instanceLock, &accessRepair, m_values);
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
void Application::step(const char* name) { debugTrace(QLatin1String(name)); }

bool Application::startUp()
{
    step("Load window position");
    runHook(m_hooks.loadWindowPosition);
    step("Set icon");
    runHook(m_hooks.setIcon);

    step("Set traceflags");
    loadTraceFlags(readSetting(ShellKeys::TraceFlags, defaultTraceFlagsText()));
    m_minuteMarker = 60;  // so the first tick does the minute work
    m_mainTickCounter = 1;

    step("Creating menu");
    runHook(m_hooks.createMenu);
    step("Create popup menu");
    runHook(m_hooks.createPopupMenu);

    m_table->setVisibleCols(readSetting(RegisterSettings::VisibleCols));
    step("Build device grid");
    runHook(m_hooks.buildDeviceGrid);

    const Language language = startLanguage();
    setCurrentLanguage(language);
    if (readNumber(ShellKeys::Language).problem == NumberReading::Problem::None)
        writeSetting(ShellKeys::Language, language == Language::English ? 1 : 0);
    runHook(m_hooks.applyLanguage);

    protectClearSecrets();
    step("Init encryption");
    initLinkCipher(*m_cipher);

    step("Get network parameter");
    if (storedPublicAddress().isEmpty() && readSetting(RegisterSettings::SortOrder).isEmpty())
        writeSetting(RegisterSettings::SortOrder, QLatin1String(RegisterSettings::NewInstallSortOrder));
    if (!askNetworkSettings())
        return false;
    lookUpPublicAddress();

    // Ports and the local address take effect at start only.
    const NetworkSettings portSettings = NetworkSettings::loadPorts();
    MainTickSource& ticks = *this;
    m_ports = std::make_unique<LinkPortSet>(portSettings, *m_table, *m_reports, *m_cipher, m_clock, this, &ticks);
    step("Create TCP ports");
    step("Create UDP port");
    step("Create answer port");
    step("Create callback port");
    step("Create mirror port");
    m_ports->pipeline().setRejections(&m_rejections);
    m_rejections.setWarning([this](const QString& text) {
        logMain(text);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        runHook(m_hooks.showLinkWarning, text);
    });
    m_ports->createPorts();
    startMetrics();
    m_mirrorPort = std::make_unique<MirrorConnection>(MirrorEndpoints::fromStore(), *m_cipher, m_clock, this, &ticks);
    MirrorRegister& mirrorRegister = *this;
    StatusDisplay& status = *this;
    m_mirror = std::make_unique<MirrorLink>(*m_mirrorPort, *m_table, mirrorRegister, status, m_clock,
                                            m_values.versionText, MirrorSettingsSource(), this);
    connect(m_mirror.get(), &MirrorLink::statusChanged, this, &Application::mirrorStatus);
    connect(m_mirror.get(), &MirrorLink::notification, this, &Application::notifyMirror);

    setProgramDataDir(QStringLiteral("DB"));
    step("Get database parameter");
    if (!askDatabaseSettings())
        return false;

    setProgramDataDir(QStringLiteral("Export"));
    setProgramDataDir(QStringLiteral("Bat"));
    step("Load actions");
    runHook(m_hooks.loadActions);

    step("Load DB settings");
    const DatabaseSettings databaseSettings = loadDatabaseSettings();
    const Status opened = m_database->openDeviceDatabase(databaseSettings);
    if (!opened) {
        showMessage(databaseProblemText(translated(QStringLiteral("Datenbank konnte nicht initialisiert werden !"),
                                                   QStringLiteral("Database can't be initialized !")),
                                        databaseSettings, opened.error()),
                    MessageStyle::Ok, QStringLiteral("TALU"));
    }
    step("Load grid from DB");
    const Status loaded =
        m_database->loadAllDevices([this](const DeviceEntry& row) { m_reports->appendDatabaseRow(row); });
    // One message for one problem: a database that did not open cannot load either.
    if (!loaded && opened) {
        showMessage(databaseProblemText(translated(QStringLiteral("Datenbank konnte nicht geladen werden !"),
                                                   QStringLiteral("Database can't be loaded !")),
                                        databaseSettings, loaded.error()),
                    MessageStyle::Ok, QStringLiteral("TALU"));
    }

    restoreUnstoredRows();
    // From here on the event loop never waits for the database.
    m_database->startWorker();
    m_history->setRetentionDays(readSetting(HistoryKeys::RetentionDays));
    if (readSetting(HistoryKeys::Enabled))
        m_reports->setHistory(m_history.get());
    // Reports that were still pending at the last shutdown.
    m_reports->restoreUpdateList();

    step("Init dynamic help");
    initDynamicHelp(m_values.installFolder, m_values.captionText);
    step("Create help JS");
    createHelpJS();

    m_ports->emptyUdpQueue();
    m_balloonTimeout = readSetting(ShellKeys::BalloonTimeout);
    m_reportTimeBudgetMs = readSetting(RegisterSettings::ReportTimeBudget);
    m_supervision = readSetting(ActionKeys::Supervision);

    m_table->setSortOrder(readSetting(RegisterSettings::SortOrder));
    m_mirror->deletedDevices().load(readSetting(MirrorKeys::DeletedDevices));

    step("Build tray icon");
    runHook(m_hooks.buildTrayIcon);
    m_ports->requestTcpListener();

    step("Update public IP ads");
    runHook(m_hooks.updateCaption);
    step("Init PushOver");
    runHook(m_hooks.initPushOver);

    m_mainTimer.start();

    step("Start notification");
    runHook(m_hooks.startNotification);
    step("Init mirror link");
    m_mirror->initMirrorLink();
    runHook(m_hooks.initMirrorLink);
    return true;
}

bool Application::askNetworkSettings()
{
    // Nobody to ask: the defaults stand; the address is looked up.
    return askFirstRun([] { return !storedPublicAddress().isEmpty(); }, m_hooks.networkFirstRun,
                       [] { savePublicAddress(QStringLiteral("?")); },
                       {QStringLiteral("Netzwerk-Einstellungen"), QStringLiteral("network settings")});
}

bool Application::askDatabaseSettings()
{
    return askFirstRun([] { return !storedDatabaseMode().isEmpty(); }, m_hooks.databaseFirstRun,
                       [] {
                           writeSetting(DatabaseKeys::Mode, QLatin1String(DatabaseKeys::ModeAccess));
                           writeSetting(DatabaseKeys::FileName, defaultDatabaseFile());
                       },
                       {QStringLiteral("Datenbank-Einstellungen"), QStringLiteral("database settings")});
}

bool Application::askFirstRun(const std::function<bool()>& stored, const std::function<bool()>& dialog,
                              const std::function<void()>& withoutDialog, const std::pair<QString, QString>& what)
{
    while (!stored()) {
        if (m_stopRequested)
            return false;
        if (!dialog)
            withoutDialog();
        else if (!dialog())
            return m_stopRequested ? false : firstRunCancelled(what.first, what.second);
    }
    return true;
}

bool Application::firstRunCancelled(const QString& germanWhat, const QString& englishWhat)
{
    logMain(QStringLiteral("First run cancelled in the ") + englishWhat + QStringLiteral(": TALU stops"));
    showMessage(translated(QStringLiteral("TALU wird beendet, ohne die ") + germanWhat
                               + QStringLiteral(" zu speichern. Beim nächsten Start werden sie erneut abgefragt."),
                           QStringLiteral("TALU stops without saving the ") + englishWhat
                               + QStringLiteral(". They will be asked for again at the next start.")),
                MessageStyle::Information, m_values.captionText);
    return false;
}

// Without a window nobody enters the address, and a failed lookup in the
// dialog leaves it unknown: it is asked for while the program already runs,
// and stored when found. A known address is never replaced by "unknown".
void Application::lookUpPublicAddress()
{
    if (isKnownPublicAddress(storedPublicAddress()))
        return;
    m_addressLookup = std::make_unique<PublicAddressLookup>();
    connect(m_addressLookup.get(), &PublicAddressLookup::finished, this, [this](const QString& address) {
        if (m_stopped || !isKnownPublicAddress(address))
            return;
        savePublicAddress(address);
        logMain(QStringLiteral("Public IP address ") + address);
        runHook(m_hooks.updateCaption);
    });
    m_addressLookup->init();
    m_addressLookup->start();
}

void Application::mainTick()
{
    ++m_mainTickCounter;
    m_serviceNotifier.tick();  // a stalled event loop stops this, and the watchdog restarts us
    if (m_ports)
        m_ports->onMainTick();  // arming the next TCP listener, closing idle connections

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
        m_database->storeUnstoredRows();
    }
    if (m_unstoredRowsSaved && m_database->unstoredRows().isEmpty()) {
        // Stored now: the copy kept for a restart would bring old rows back.
        if (!readSetting(RegisterSettings::UnstoredRows).isEmpty())
            writeSetting(RegisterSettings::UnstoredRows, QString());
        m_unstoredRowsSaved = !UnstoredRowsFile::save(UnstoredRowsFile::path(), QByteArray());
    }
    if (m_startCompleted)
        m_history->onTick();
    runHook(m_hooks.statusCountdown);
}

// Pending reports in arrival order for the tick's time budget, at least one;
// a report is answerable from the table once its tick has applied it. The
// rows they write go to the database in one transaction at the end.
void Application::applyPendingReports()
{
    QElapsedTimer spent;
    spent.start();
    m_database->beginBatch();
    if (m_reportTimeBudgetMs > 0) {
        do
            m_reports->updateFromList();
        while (!m_reports->isEmpty() && spent.elapsed() < m_reportTimeBudgetMs);
    } else {
        // One device report per tick. Rows read back from the database still
        // fill the budget: one per tick would keep a large fleet out of the
        // table for an hour after a start.
        const bool databaseRows = m_reports->frontIsDatabaseRow();
        m_reports->updateFromList();
        while (databaseRows && m_reports->frontIsDatabaseRow() && spent.elapsed() < kDatabaseRowsPerTickMs)
            m_reports->updateFromList();
    }
    m_database->endBatch();
    m_reportRate.add(m_clock.monotonicMsecs() / 1000, std::exchange(m_reportsThisBatch, 0));
    runHook(m_hooks.afterReportBatch);
    // A backlog is worked off between the ticks too, one budget at a time,
    // with the sockets served in between: a tick alone gives reports less
    // than half of the time.
    if (m_reportTimeBudgetMs > 0 && !m_reports->isEmpty())
        m_catchUpTimer.start();
}

// Rows the database had not taken when the last run stopped: shown after the
// stored rows (they are newer) and stored again. A previous version kept
// them in the settings; they move into the file.
void Application::restoreUnstoredRows()
{
    const auto keep = [this](const DeviceEntry& entry) {
        m_reports->appendDatabaseRow(entry);
        m_database->keepUnstored(entry);
    };
    const QString path = UnstoredRowsFile::path();
    const qint64 fromFile = UnstoredRowsFile::restore(path, keep);
    const std::vector<DeviceEntry> previous = parseUnstoredRowsText(readSetting(RegisterSettings::UnstoredRows));
    for (const DeviceEntry& entry : previous)
        keep(entry);
    if (!previous.empty() && UnstoredRowsFile::save(path, UnstoredRowsFile::bytesOf(m_database->unstoredRows())))
        writeSetting(RegisterSettings::UnstoredRows, QString());
    m_unstoredRowsSaved = fromFile > 0 || !previous.empty();
}

// A last attempt for the rows the database has not taken; what it still
// refuses is kept in their file for the next start. The rows are saved as
// the table shows them, so no address is left out.
void Application::saveUnstoredRows()
{
    m_history->onTick(true);
    m_database->finishStores(kShutdownStoreMs);

    const UnstoredRows& rows = m_database->unstoredRows();
    const QByteArray bytes = UnstoredRowsFile::bytesOf(rows, [this](const DeviceEntry& kept) {
        const int row = m_table->findRowBySerial(kept.serialNumber);
        return row > 0 ? m_table->readDeviceRow(row) : kept;
    });
    const bool kept = UnstoredRowsFile::saveAtStop(UnstoredRowsFile::path(), bytes);
    if (!rows.isEmpty()) {
        logMain(QStringLiteral("%1 devices not stored in the database: ").arg(rows.count())
                + (kept ? QStringLiteral("kept for the next start") : QStringLiteral("lost, their file cannot be written")));
    }
}

void Application::startMetrics()
{
    const MetricsEndpoint::Settings settings = MetricsEndpoint::Settings::load();
    if (!settings.enabled)
        return;
    auto metrics = std::make_unique<MetricsEndpoint>([this]() { return fleetStatus(); });
    if (!metrics->start(settings)) {
        const QString text = translated(QStringLiteral("Zählerstände für die Überwachung nicht angeboten: "),
                                        QStringLiteral("Metrics endpoint not started: "))
                             + metrics->errorText();
        logMain(text);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    m_metrics = std::move(metrics);
}

void Application::shutdown()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_terminating = true;
    m_serviceNotifier.stopping();
    m_mainTimer.stop();
    m_catchUpTimer.stop();

    runHook(m_hooks.terminationNotification);
    runHook(m_hooks.closeDialogs);
    runHook(m_hooks.removeTrayIcon);
    if (m_mirror)
        m_mirror->stop();
    if (m_mirrorPort)
        m_mirrorPort->release();
    m_metrics.reset();
    if (m_ports) {
        if (m_startCompleted)
            m_ports->readRemainingDatagrams();
        m_ports->releasePorts();
    }
    m_addressLookup.reset();

    if (m_startCompleted && m_mirror) {
        const SettingsWriteBatch oneWrite;  // the file is replaced once, not per value
        writeSetting(MirrorKeys::DeletedDevices, m_mirror->deletedDevices().text());
        m_table->saveSettings();
        // A stored value the start check named stays as the user wrote it.
        const auto keep = [](const auto& key, auto value) {
            if (readNumber(key).problem == NumberReading::Problem::None)
                writeSetting(key, value);
        };
        keep(ActionKeys::Supervision, m_supervision);
        // The value the network dialog may have saved during the run, not
        // the one the ports were made with.
        keep(NetworkKeys::AnswerPort, readSetting(NetworkKeys::AnswerPort));
        writeSetting(ShellKeys::TraceFlags, currentTraceFlagsText());
        m_reports->saveUpdateList();
        saveUnstoredRows();
        keep(ShellKeys::BalloonTimeout, m_balloonTimeout);
        runHook(m_hooks.saveWindowPlacement);
    }
    if (m_startCompleted)
        logMain(QStringLiteral("TALU stopped: ") + (m_stopReason.isEmpty() ? QStringLiteral("end of the program") : m_stopReason));
    endDynamicHelp();
    applicationStop();
}

void Application::applicationStop()
{
    if (settingsStoreState() == SettingsState::Open)
        writeSetting(ShellKeys::LastStop, renderRegional(m_clock.now()));
    m_instanceLock.release();
    closeSettingsStore();
}

QStringList Application::locationReport() const
{
    QStringList lines;
    if (m_ports) {
        const NetworkSettings& ports = m_ports->settings();
        const QString local = ports.localIPAddress;
        const QString tcp = ports.tcpListenAddress.isEmpty() || ports.tcpListenAddress == QLatin1String("0.0.0.0")
                                ? QStringLiteral("all addresses")
                                : ports.tcpListenAddress;
        lines << QStringLiteral("Device reports and requests: UDP %1:%2, TCP port %2 on %3")
                     .arg(local).arg(m_ports->linkPortNumber()).arg(tcp)
              << QStringLiteral("UDP answers from %1:%2, call-backs from %1:%3")
                     .arg(local).arg(ports.answerPort).arg(ports.callBackPort);
    }
    if (m_metrics)
        lines << QStringLiteral("Metrics:       ") + m_metrics->url();
    lines << QStringLiteral("Data folder:   ") + programDataFolder()
          << QStringLiteral("Settings file: ") + settingsFilePath()
          << QStringLiteral("Key file:      ") + SecretBox::defaultKeyFile()
          << QStringLiteral("Database:      ") + buildConnectionString(m_database->settings())
          << QStringLiteral("Log folder:    ") + m_values.logFolder;
    return lines;
}

QStringList Application::busyNotes() const
{
    QStringList notes;
    if (m_ports) {
        QStringList peers;
        for (int i = 0; i < LinkPortSet::TcpPortCount; ++i) {
            const LinkPort& port = m_ports->tcpPort(i);
            const SocketPort* socket = m_ports->socketOf(port);
            if (socket != nullptr && socket->state() == SocketState::Connected)
                peers << port.remoteAddress;
        }
        if (!peers.isEmpty()) {
            notes << translated(QStringLiteral("%1 Gerät(e) verbunden: %2"), QStringLiteral("%1 device(s) connected: %2"))
                         .arg(peers.size())
                         .arg(peers.join(QStringLiteral(", ")));
        }
        const int requests = m_ports->udpQueue().count() + m_ports->retryQueue().count();
        if (requests > 0)
            notes << translated(QStringLiteral("%1 Anfrage(n) von Geräten warten"), QStringLiteral("%1 device request(s) waiting")).arg(requests);
    }
    if (const int reports = m_reports->count(); reports > 0)
        notes << translated(QStringLiteral("%1 Meldung(en) noch nicht übernommen"), QStringLiteral("%1 report(s) not yet applied")).arg(reports);
    return notes;
}

QString Application::deletedDevices() const { return m_mirror ? m_mirror->deletedDevices().text() : QString(); }

void Application::showLastUpdate(const LastUpdateStatus& update) { runHook(m_hooks.showLastUpdate, update); }

FleetStatus Application::fleetStatus() const
{
    FleetStatus status;
    const qint64 now = m_clock.monotonicMsecs() / 1000;
    status.devices = m_table->rowCount();
    status.overdue = m_table->countRowsWithBackground(DeviceColumn::LastUpdate, OverdueColour);
    status.reportsLastMinute = m_reportRate.lastMinute(now);
    status.reportsTotal = m_reportRate.total();
    if (m_ports) {
        status.port = m_ports->linkPortNumber();
        status.localAddress = m_ports->settings().localIPAddress;
        status.udpBound = m_ports->isUdpBound();
        status.udpDrops = m_ports->udpDrops();
        status.tcpListening = m_ports->isTcpListening();
    }
    status.rejectedLastMinute = m_rejections.lastMinute(now);
    status.rejectedTotal = m_rejections.total();
    status.lastRejectSender = m_rejections.lastSender();
    if (!status.lastRejectSender.isEmpty())
        status.lastRejectReason = FrameRejections::reasonText(m_rejections.lastReason());
    if (m_lastMirrorStatus)
        status.mirror = mirrorStatusText(*m_lastMirrorStatus);
    return status;
}

void Application::mirrorStatus(const MirrorStatus& status)
{
    m_lastMirrorStatus = status;
    if (m_hooks.showMirrorStatus) {
        m_hooks.showMirrorStatus(mirrorStatusText(status));
        return;
    }
    // Headless the log shows the status; while rows stream by, once a second.
    if (m_mirrorStatus && status == *m_mirrorStatus)
        return;
    const bool wasPerRow = m_mirrorStatus && m_mirrorStatus->isPerRow();
    const qint64 now = m_clock.msecsSinceEpoch();
    m_mirrorStatus = status;
    if (status.isPerRow() && wasPerRow && now - m_mirrorStatusLoggedMs < 1000)
        return;
    m_mirrorStatusLoggedMs = now;
    writeLog(QStringLiteral("Mirror"), QStringLiteral("Status: ") + mirrorStatusText(status));
}

void Application::notifyMirror(const QString& message)
{
    if (m_hooks.notify)
        m_hooks.notify(message, 0);
    else
        writeLog(QStringLiteral("Mirror"), QStringLiteral("Notification: ") + message);
}

// Rows from the mirror peer arrive between ticks, hundreds a second while
// the tables catch up: they join the rows the next tick stores in one
// transaction, and a failed store keeps them as it keeps reports. A side
// stopped before that gets them again, as every reconnection offers all rows.
bool Application::storeEntry(const DeviceEntry& entry)
{
    m_database->keepUnstored(entry);
    return true;
}

bool Application::deleteFromDatabase(const QString& serialNumber)
{
    return m_database->deleteFromDatabase(serialNumber).ok();
}

Status Application::doChangeActions(const DeviceEntry& entry, bool fromDatabase)
{
    if (!fromDatabase)
        ++m_reportsThisBatch;
    if (m_changeActions == nullptr)
        return {};
    return m_changeActions->doChangeActions(entry, fromDatabase);
}
