/*
 * Runs the real talu binary for end-to-end tests and reads back what it leaves behind: output,
 * exit code, log files, settings and database rows. A TaluHome lays out the folders and builds the
 * environment that points talu at them. A TaluProcess takes that environment over when it is
 * constructed, so settings can still be written until the start, but variables cannot be changed
 * through the home any more. Output is gathered piece by piece into two strings, and the waiting
 * methods look there and at the process state. The free functions at the end need neither class.
 */
#include "TaluProcess.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QUdpSocket>
#include <QUuid>

#include <csignal>

TaluHome::TaluHome()
{
    for (const char* sub : {"/config", "/data", "/runtime"})
        QDir().mkpath(m_dir.path() + QString::fromLatin1(sub));
    // The XDG base directory rules ask for a runtime folder that its owner alone can access (mode
    // 0700).
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Instance 1 has the plain name; instance 2 gets " (2)", so its data folder ends in "TALU (2)" and
// its settings file in "TALU (2).conf".
static QString suffixOf(int instance) { return instance <= 1 ? QString() : QStringLiteral(" (%1)").arg(instance); }

QString TaluHome::dataFolder(int instance) const
{
    return m_dir.path() + QStringLiteral("/data/Kestrova GmbH/TALU") + suffixOf(instance);
}

QString TaluHome::settingsFile(int instance) const
{
    return m_dir.path() + QStringLiteral("/config/Kestrova GmbH/TALU") + suffixOf(instance) + QStringLiteral(".conf");
}

QString TaluHome::readLog(const QString& name, int instance) const
{
    QFile file(dataFolder(instance) + QStringLiteral("/Log-Dateien/") + name + QStringLiteral(".log"));
    // A log that does not exist reads the same as an empty one, so a test cannot tell the two
    // apart here.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QProcessEnvironment TaluHome::environment() const
{
    // Starts from the environment of the test run, so PATH and the like stay; the lines below
    // replace only what would lead talu out of this home.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/runtime"));
    // Without these three a desktop session of whoever runs the tests has no influence;
    // useWindow() and useDisplay() put back the one they need.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Replaces any inherited value; it matters only to a binary built with AddressSanitizer.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    return env;
}

void TaluHome::usePickedPorts(int instance) const
{
    for (const char* key : {"Network/Port", "Network/AnswerPort", "Network/CallBackPort"})
        setSetting(instance, QString::fromLatin1(key), QStringLiteral("0"));
}

void TaluHome::setSetting(int instance, const QString& key, const QString& value) const
{
    QDir().mkpath(m_dir.path() + QStringLiteral("/config/Kestrova GmbH"));
    QSettings settings(settingsFile(instance), QSettings::IniFormat);
    settings.setValue(key, value);
    // The reader is another process, so the value has to be on disk before this returns.
    settings.sync();
}

QString TaluHome::setting(int instance, const QString& key) const
{
    QSettings settings(settingsFile(instance), QSettings::IniFormat);
    return settings.value(key).toString();
}

// Only a reference to the home is kept, and its temporary folder goes away with it: declare the
// home before the process, so that it is destroyed after it.
TaluProcess::TaluProcess(const TaluHome& home) : m_home(home)
{
    m_process.setProgram(QStringLiteral(TALU_BINARY));
    m_process.setArguments({QStringLiteral("--headless")});
    m_process.setProcessEnvironment(home.environment());
    m_process.setWorkingDirectory(home.path());
}

TaluProcess::~TaluProcess()
{
    // A test that failed half-way may leave talu running or stopped by SIGSTOP; SIGKILL ends it in
    // both cases.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Has to come before start(), because QProcess reads arguments and environment only then. Empty
// arguments drop --headless.
void TaluProcess::useWindow()
{
    m_process.setArguments({});
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
}

// Also to be called before start(). Not to be combined with useWindow(), whose offscreen platform
// would stay in the environment and take precedence over the display.
void TaluProcess::useDisplay(const QString& display)
{
    m_process.setArguments({});
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    m_process.setProcessEnvironment(env);
}

void TaluProcess::start() { m_process.start(); }

int TaluProcess::startOnLinkPort()
{
    start();
    if (!waitUntilRunning())
        return 0;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("UDP 127\\.0\\.0\\.1:(\\d+)")).match(standardOutput());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString TaluProcess::standardOutput()
{
    // What talu wrote meanwhile reaches the process object only through the
    // event loop, which a test that waited for nothing has not run.
    QCoreApplication::processEvents();
    // Each read hands over only what is new, so it is appended; callers get the whole output since
    // the start.
    m_stdout += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_stdout;
}

QString TaluProcess::standardError()
{
    QCoreApplication::processEvents();
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    return m_stderr;
}

bool TaluProcess::waitUntilRunning(int timeoutMs)
{
    // The wait also ends when the process does, so an early exit does not use up the whole
    // time-out. The state is checked once more afterwards because a report followed by an exit
    // does not count as running.
    return waitUntil(
        [this] {
            return standardOutput().contains(QStringLiteral("Log folder:")) || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs) && m_process.state() == QProcess::Running;
}

int TaluProcess::terminate(int timeoutMs)
{
    // processId() is 0 once the process has ended, and kill() with 0 would signal the test's own
    // process group. An ended process just has its exit code returned.
    if (m_process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    return waitForExit(timeoutMs);
}

void TaluProcess::killHard()
{
    if (m_process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    waitForExit();
}

void TaluProcess::sendSignal(int signalNumber)
{
    if (m_process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
}

int TaluProcess::waitForExit(int timeoutMs)
{
    // A time-out leaves the process running; the destructor ends it at the latest.
    if (!waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs))
        return -1;
    // Fetches the last output into the members.
    standardOutput();
    standardError();
    // After a death by signal exitCode() means nothing, hence -1.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

// A port number that is free for UDP and TCP just now.
quint16 freeLinkPort()
{
    // The system picks a UDP port, then TCP has to get the same number; if that is taken, a new
    // pair is tried, up to 20 times, and then 0 is returned. Both sockets close on return, so the
    // port is not reserved.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QUdpSocket udp;
        QTcpServer tcp;
        if (udp.bind(QHostAddress::LocalHost, 0) && tcp.listen(QHostAddress::LocalHost, udp.localPort()))
            return udp.localPort();
    }
    return 0;
}

QString runDeviceTool(const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(QStringLiteral(TALU_DEVICE_BINARY), arguments);
    // A tool that hangs is killed after 30 seconds, and what it printed until then is still
    // returned.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode != nullptr)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int storedDevices(const QString& file)
{
    const QString name = QUuid::createUuid().toString();
    // Stays -1 when the file cannot be opened or the query fails, unlike 0 for an empty table.
    // Opened read only, a missing file is not created.
    int count = -1;
    {
        // The inner block ends the life of the query and the handle before removeDatabase(), which
        // needs a connection nobody uses. The random name keeps it apart from other connections.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM TALU"), db);
            if (query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// The columns go into the SQL text as they are, so "A, B" selects two and sorts by A. An empty
// list means no rows or a failed read.
QStringList storedRows(const QString& file, const QString& columns)
{
    const QString name = QUuid::createUuid().toString();
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM TALU ORDER BY 1"), db);
            while (query.next()) {
                QStringList values;
                // A row with 7 and x becomes "7", a TAB and "x"; NULL becomes an empty text, so
                // the number of fields stays the same.
                for (int i = 0; i < query.record().count(); ++i)
                    values << query.value(i).toString();
                rows << values.join(QLatin1Char('\t'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}
