#pragma once

#include <QString>

#include <memory>

#include <sys/types.h>

// A real MariaDB server for the database tests. The server named by the
// TALU_TEST_MYSQL_* variables (scripts/mariadb-test-server.sh) is used when
// they are set; otherwise one is started on first use on a loopback port and
// a throwaway data folder, and stopped when the test program ends (also when
// it dies: the server gets SIGTERM with its parent).
class MariaDbTestServer {
public:
    static MariaDbTestServer& instance();
    // A server of the caller's own, never the shared one: it may be stopped
    // and started again on the same port and data. Check isRunning().
    static std::unique_ptr<MariaDbTestServer> startPrivate();
    // Shuts the server down (SIGTERM) and keeps its data; start() brings it
    // back on the same port. Private servers only.
    void stop();
    bool start();
    // Freezes the server (SIGSTOP: connections stay open, nothing answers)
    // or lets it go on (SIGCONT). Private servers only.
    bool freeze(bool frozen);

    bool isRunning() const { return m_running; }
    // Why the server is not there (for the test's failure message).
    QString problem() const { return m_problem; }

    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    ~MariaDbTestServer();
    MariaDbTestServer(const MariaDbTestServer&) = delete;
    MariaDbTestServer& operator=(const MariaDbTestServer&) = delete;

private:
    MariaDbTestServer();
    explicit MariaDbTestServer(bool own);
    bool startOwnServer();
    void stopProcess();
    bool startOnPort(int port);
    void stopOwnServer();

    bool m_running = false;
    QString m_problem;
    QString m_host = QStringLiteral("127.0.0.1");
    int m_port = 0;
    QString m_user;
    QString m_password;
    QString m_folder;  // own server only
    pid_t m_pid = 0;
};
