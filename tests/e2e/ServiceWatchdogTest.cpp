// The real talu under a stand-in service manager: a datagram socket named in
// NOTIFY_SOCKET, as systemd gives a Type=notify service. Talu says ready once
// it runs, keeps the watchdog fed from its main tick, falls silent while it is
// stopped (the stall systemd's watchdog restarts) and says when it stops.
#include "TaluProcess.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

namespace {

class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : m_path(path.toLocal8Bit())
    {
        m_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.constData(), sizeof address.sun_path - 1);
        m_bound = bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() { close(m_socket); }
    bool isBound() const { return m_bound; }

    // Every message that has arrived since the last call.
    QStringList take()
    {
        QStringList messages;
        char buffer[4096];
        for (;;) {
            const ssize_t size = recv(m_socket, buffer, sizeof buffer, 0);
            if (size < 0)
                return messages;
            messages << QString::fromUtf8(buffer, size);
        }
    }

private:
    QByteArray m_path;
    int m_socket = -1;
    bool m_bound = false;
};

// Messages until the condition holds on all of them, or the time is up.
template<typename Condition>
QStringList collectUntil(NotifySocket& socket, Condition condition, int timeoutMs = 20000)
{
    QStringList messages;
    waitUntil([&] {
        messages << socket.take();
        return condition(messages);
    }, timeoutMs);
    return messages;
}

}  // namespace

TEST(ServiceWatchdogTest, ReadyThenAliveFromTheTickSilentWhileStoppedAndStoppingAtTheEnd)
{
    TaluHome home;
    home.setSetting(1, QStringLiteral("Network/Port"), QStringLiteral("0"));
    home.setSetting(1, QStringLiteral("Network/AnswerPort"), QStringLiteral("0"));
    home.setSetting(1, QStringLiteral("Network/CallBackPort"), QStringLiteral("0"));
    NotifySocket manager(home.path() + QStringLiteral("/notify"));
    ASSERT_TRUE(manager.isBound());

    QProcessEnvironment environment = home.environment();
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), home.path() + QStringLiteral("/notify"));
    // A keep-alive every 100 ms or so: two ticks.
    environment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
    QProcess talu;
    talu.setProcessEnvironment(environment);
    talu.setWorkingDirectory(home.path());
    talu.start(QStringLiteral(TALU_BINARY), {QStringLiteral("--headless")});
    ASSERT_TRUE(talu.waitForStarted());
    const auto pid = static_cast<pid_t>(talu.processId());

    QStringList messages = collectUntil(manager, [](const QStringList& m) { return m.count(QStringLiteral("WATCHDOG=1")) >= 5; });
    ASSERT_FALSE(messages.isEmpty()) << talu.readAllStandardError().toStdString();
    EXPECT_EQ(messages.first(), QStringLiteral("READY=1"));
    EXPECT_EQ(messages.count(QStringLiteral("READY=1")), 1);
    EXPECT_GE(messages.count(QStringLiteral("WATCHDOG=1")), 5);

    // Stopped, it says nothing: this is what the watchdog sees of a stall.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    manager.take();
    QElapsedTimer stopped;
    stopped.start();
    while (stopped.elapsed() < 1500)
        usleep(50000);
    EXPECT_EQ(manager.take(), QStringList());
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    messages = collectUntil(manager, [](const QStringList& m) { return m.contains(QStringLiteral("WATCHDOG=1")); });
    EXPECT_TRUE(messages.contains(QStringLiteral("WATCHDOG=1")));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(talu.waitForFinished(30000));
    EXPECT_EQ(talu.exitCode(), 0);
    EXPECT_TRUE(manager.take().contains(QStringLiteral("STOPPING=1")));
}
