/*
 * Reports the program's state to the service manager as small datagrams. The constructor takes the
 * socket address and watchdog period from the environment; tick and stopping then send through the
 * one socket. A negative m_socket means there is nobody to tell and silences both.
 */
#include "platform/ServiceNotifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

ServiceNotifier::ServiceNotifier()
{
    const char* address = std::getenv("NOTIFY_SOCKET");
    if (address == nullptr || (address[0] != '/' && address[0] != '@') || std::strlen(address) >= sizeof(sockaddr_un::sun_path))
        return;
    // Only this process reports; programs it starts must not.
    if (const char* pid = std::getenv("WATCHDOG_PID"); pid != nullptr && std::atoll(pid) != getpid())
        return;
    m_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return;
    m_address = address;
    // Microseconds to a quarter of the period in milliseconds: 30000000 gives 7500.
    if (const char* usec = std::getenv("WATCHDOG_USEC"); usec != nullptr)
        m_intervalMs = std::atoll(usec) / 4000;
    // Removed once read, so programs started later do not inherit them.
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    unsetenv("WATCHDOG_PID");
}

ServiceNotifier::~ServiceNotifier()
{
    if (m_socket >= 0)
        close(m_socket);
}

void ServiceNotifier::tick()
{
    if (m_socket < 0)
        return;
    if (!m_ready) {
        m_ready = true;
        send("READY=1");
        m_sinceAlive.start();
        return;
    }
    // Checked only when a tick comes, so the message goes out with the first tick after the
    // interval.
    if (m_intervalMs > 0 && m_sinceAlive.elapsed() >= m_intervalMs) {
        send("WATCHDOG=1");
        m_sinceAlive.start();
    }
}

void ServiceNotifier::stopping()
{
    if (m_socket >= 0)
        send("STOPPING=1");
}

void ServiceNotifier::send(const char* message)
{
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    std::memcpy(to.sun_path, m_address.constData(), size_t(m_address.size()));
    // An abstract socket name starts with a zero byte instead of '@'.
    if (to.sun_path[0] == '@')
        to.sun_path[0] = '\0';
    // Exactly the address bytes, without a closing zero: in an abstract name every counted byte
    // belongs to the name.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(m_address.size()));
    // The manager may be gone (a stop in progress); nothing to do about it then.
    (void)sendto(m_socket, message, std::strlen(message), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), length);
}
