#pragma once

#include <QByteArray>
#include <QElapsedTimer>

// Tells the service manager (systemd, through the datagram socket it names in
// NOTIFY_SOCKET) that the program is ready and, while the main tick runs, that
// it is alive. Without NOTIFY_SOCKET it does nothing. The keep-alive goes out
// at a quarter of the watchdog period the manager asked for (WATCHDOG_USEC),
// not on every tick.
class ServiceNotifier final {
public:
    ServiceNotifier();
    ~ServiceNotifier();
    ServiceNotifier(const ServiceNotifier&) = delete;
    ServiceNotifier& operator=(const ServiceNotifier&) = delete;

    // Called from every main tick: the first call says ready.
    void tick();
    // Called when the shutdown begins.
    void stopping();

private:
    void send(const char* message);

    QByteArray m_address;  // empty: no service manager listening
    int m_socket = -1;
    bool m_ready = false;
    qint64 m_intervalMs = 0;  // 0: no watchdog
    QElapsedTimer m_sinceAlive;
};
