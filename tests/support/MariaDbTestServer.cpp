#include "support/MariaDbTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <pwd.h>
#include <vector>

namespace {

QString environment(const char* name, const QString& defaultValue = {})
{
    // A variable that is set but empty counts as not set.
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? defaultValue : QString::fromLocal8Bit(value);
}

QString currentUserName()
{
    if (const passwd* entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QStringLiteral("root");
}

int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// The server greets as soon as it accepts connections; the init file (the
// test user) has run by then.
bool greets(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    // Waiting for the first bytes matters, because a connection alone does not show that the
    // server is ready to talk. One try takes at most about 1.2 seconds.
    return socket.waitForConnected(200) && socket.waitForReadyRead(1000) && socket.bytesAvailable() > 0;
}

}  // namespace

MariaDbTestServer& MariaDbTestServer::instance()
{
    // Built on first use and destroyed at normal program end, when the destructor stops an own
    // server and removes its folder.
    static MariaDbTestServer server;
    return server;
}

MariaDbTestServer::MariaDbTestServer()
{
    const QString port = environment("TALU_TEST_MYSQL_PORT");
    // For a server named from outside, the folder stays empty and the process id 0, so the
    // destructor neither signals it nor deletes anything.
    if (!port.isEmpty()) {
        m_host = environment("TALU_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1"));
        m_port = port.toInt();
        m_user = environment("TALU_TEST_MYSQL_USER", QStringLiteral("talu"));
        m_password = environment("TALU_TEST_MYSQL_PASSWORD");
        // toInt() gives 0 for text that is not a number, which ends up here as not running.
        m_running = m_port > 0;
        if (!m_running)
            m_problem = QStringLiteral("TALU_TEST_MYSQL_PORT is not a port: ") + port;
        return;
    }
    m_user = QStringLiteral("talu");
    m_password = QStringLiteral("talu-test-secret");
    m_running = startOwnServer();
}

// The unnamed parameter only selects this constructor, which ignores the environment variables and
// starts a server of its own in any case.
MariaDbTestServer::MariaDbTestServer(bool)
{
    m_user = QStringLiteral("talu");
    m_password = QStringLiteral("talu-test-secret");
    m_running = startOwnServer();
}

std::unique_ptr<MariaDbTestServer> MariaDbTestServer::startPrivate()
{
    // std::make_unique cannot reach the private constructor, so the object is created with new.
    return std::unique_ptr<MariaDbTestServer>(new MariaDbTestServer(true));
}

void MariaDbTestServer::stop()
{
    // Folder and port are kept, because start() needs both to bring the same data back.
    stopProcess();
    m_running = false;
}

bool MariaDbTestServer::freeze(bool frozen)
{
    return m_pid > 0 && ::kill(m_pid, frozen ? SIGSTOP : SIGCONT) == 0;
}

bool MariaDbTestServer::start()
{
    // Starts only when no process is held and an earlier start has left a folder and a port.
    // Otherwise the current state is returned unchanged.
    if (m_pid == 0 && !m_folder.isEmpty() && m_port > 0)
        m_running = startOnPort(m_port);
    return m_running;
}

MariaDbTestServer::~MariaDbTestServer()
{
    stopOwnServer();
}

bool MariaDbTestServer::startOwnServer()
{
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/talu-mariadb.XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so pattern holds the real folder
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        m_problem = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    m_folder = QString::fromLocal8Bit(pattern);

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("mariadb-install-db"),
                  {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_folder + QStringLiteral("/data"),
                   QStringLiteral("--user=") + currentUserName(), QStringLiteral("--skip-name-resolve"),
                   QStringLiteral("--auth-root-authentication-method=socket"), QStringLiteral("--skip-test-db"),
                   QStringLiteral("--innodb-log-file-size=16M")});
    // waitForFinished() also fails when the program could not be started, which errorString() then
    // explains. The output is cut to its last 2000 bytes.
    if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
        m_problem = QStringLiteral("mariadb-install-db failed: ") + install.errorString() + QStringLiteral(" ")
            + QString::fromLocal8Bit(install.readAll().right(2000));
        return false;
    }
    QFile init(m_folder + QStringLiteral("/init.sql"));
    if (!init.open(QIODevice::WriteOnly)) {
        m_problem = QStringLiteral("cannot write init.sql");
        return false;
    }
    // The server runs this file at every start, so a restart on the same data meets an existing
    // user and needs IF NOT EXISTS.
    init.write("CREATE USER IF NOT EXISTS '" + m_user.toUtf8() + "'@'%' IDENTIFIED BY '" + m_password.toUtf8()
               + "';\nGRANT ALL PRIVILEGES ON *.* TO '" + m_user.toUtf8() + "'@'%';\n");
    init.close();

    // The probe gives its port back before mariadbd takes it, so another program can get there
    // first. A new port is then tried, up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freeLoopbackPort();
        if (port > 0 && startOnPort(port))
            return true;
    }
    // A more exact reason set by startOnPort() is kept.
    if (m_problem.isEmpty())
        m_problem = QStringLiteral("mariadbd did not start, see ") + m_folder + QStringLiteral("/error.log");
    return false;
}

bool MariaDbTestServer::startOnPort(int port)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("mariadbd"));
    // The search path of an ordinary user often lacks the sbin folders, so they are searched
    // separately.
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("mariadbd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    if (program.isEmpty()) {
        m_problem = QStringLiteral("mariadbd not found");
        return false;
    }
    QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> args = {
        path,
        "--no-defaults",
        "--datadir=" + m_folder.toLocal8Bit() + "/data",
        "--user=" + currentUserName().toLocal8Bit(),
        "--bind-address=127.0.0.1",
        "--port=" + QByteArray::number(port),
        "--socket=" + m_folder.toLocal8Bit() + "/mysqld.sock",
        "--pid-file=" + m_folder.toLocal8Bit() + "/mysqld.pid",
        "--log-error=" + m_folder.toLocal8Bit() + "/error.log",
        "--character-set-server=utf8mb4",
        "--collation-server=utf8mb4_general_ci",
        "--innodb-flush-log-at-trx-commit=2",
        "--innodb-log-file-size=16M",
        "--skip-name-resolve",
        "--init-file=" + m_folder.toLocal8Bit() + "/init.sql",
    };
    // The pointers lead into the strings held by args, which must stay unchanged until execv. The
    // list is built before the fork, so the child does not have to allocate memory.
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Taken before the fork, so the child can tell whether its parent is still the same.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        m_problem = QStringLiteral("fork failed");
        return false;
    }
    if (pid == 0) {
        // The server must not outlive a test program that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come. The child then
        // has a different parent and ends itself.
        if (getppid() != parent)
            _exit(1);
        // execv returns only on failure. The child then leaves with _exit, which skips the exit
        // handlers and buffers copied from the test program.
        execv(path.constData(), argv.data());
        _exit(127);
    }
    m_pid = pid;

    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        int status = 0;
        // The server ended before it greeted, for instance because its port was taken. The call
        // has reaped the process, so the id is cleared and never signalled later. The folder stays
        // for another attempt.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            return false;
        }
        if (greets(port)) {
            // The port is stored only once the server has answered on it.
            m_port = port;
            return true;
        }
        QThread::msleep(20);
    }
    stopOwnServer();
    return false;
}

void MariaDbTestServer::stopOwnServer()
{
    // The process has to be gone before its data folder is removed.
    stopProcess();
    if (!m_folder.isEmpty()) {
        QDir(m_folder).removeRecursively();
        m_folder.clear();
    }
    m_running = false;
}

void MariaDbTestServer::stopProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        QElapsedTimer timer;
        timer.start();
        int status = 0;
        // A result of 0 means the child is still running. It gets 30 seconds to shut down after
        // SIGTERM, then SIGKILL, and the blocking waitpid reaps it so that no zombie is left.
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (timer.elapsed() > 30000) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            QThread::msleep(10);
        }
        m_pid = 0;
    }
}
