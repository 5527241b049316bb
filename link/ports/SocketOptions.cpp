#include "link/ports/SocketOptions.h"

#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <cerrno>
#include <optional>

namespace {

std::optional<int> socketLevelOption(qint32 option)
{
    switch (option) {
    case SocketOption::ReuseAddress: return SO_REUSEADDR;
    case SocketOption::KeepAlive: return SO_KEEPALIVE;
    case SocketOption::Broadcast: return SO_BROADCAST;
    case SocketOption::Linger:
    case SocketOption::DontLinger: return SO_LINGER;
    case SocketOption::SendBuffer: return SO_SNDBUF;
    case SocketOption::ReceiveBuffer: return SO_RCVBUF;
    case SocketOption::SendTimeout: return SO_SNDTIMEO;
    case SocketOption::ReceiveTimeout: return SO_RCVTIMEO;
    case SocketOption::ErrorStatus: return SO_ERROR;
    case SocketOption::Type: return SO_TYPE;
    default: return std::nullopt;
    }
}

bool isTimeout(qint32 option)
{
    return option == SocketOption::SendTimeout || option == SocketOption::ReceiveTimeout;
}

int setTimeout(int fd, int name, qint32 milliseconds)
{
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, name, &tv, sizeof tv);
}

int setLinger(int fd, bool on, int seconds)
{
    linger value{};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

int setInt(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

qint32 readSocketOption(qintptr handle, qint32 level, qint32 option)
{
    if (handle <= 0)
        return -1;
    const int fd = static_cast<int>(handle);
    if (level == SocketOption::LevelTcp) {
        int value = 0;
        socklen_t size = sizeof value;
        if (::getsockopt(fd, IPPROTO_TCP, option, &value, &size) != 0)
            return errno;
        return value;
    }
    const std::optional<int> name = socketLevelOption(option);
    if (level != SocketOption::LevelSocket || !name)
        return EINVAL;
    if (*name == SO_LINGER) {
        linger value{};
        socklen_t size = sizeof value;
        if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &value, &size) != 0)
            return errno;
        const bool on = value.l_onoff != 0;
        return option == SocketOption::DontLinger ? (on ? 0 : 1) : (on ? 1 : 0);
    }
    if (isTimeout(option)) {
        timeval tv{};
        socklen_t size = sizeof tv;
        if (::getsockopt(fd, SOL_SOCKET, *name, &tv, &size) != 0)
            return errno;
        return static_cast<qint32>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    }
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, *name, &value, &size) != 0)
        return errno;
    return value;
}

bool writeSocketOption(qintptr handle, qint32 protocol, qint32 option, qint32 value, QString* failure)
{
    const int fd = static_cast<int>(handle);
    auto fail = [&](const char* text) {
        if (failure)
            *failure = QString::fromLatin1(text) + QString::number(errno);
        return false;
    };
    if (protocol == 1) {
        const std::optional<int> name = socketLevelOption(option);
        if (!name) {
            errno = ENOPROTOOPT;
            return fail("Error setting UDP option: ");
        }
        const int rc = isTimeout(option) ? setTimeout(fd, *name, value) : setInt(fd, SOL_SOCKET, *name, value);
        return rc == 0 ? true : fail("Error setting UDP option: ");
    }
    if (protocol != 0) {
        if (failure)
            *failure = QStringLiteral("Unknown WinSock protocol selected");
        return false;
    }
    switch (option) {
    case SocketOption::KeepAlive:
        return setInt(fd, SOL_SOCKET, SO_KEEPALIVE, 1) == 0 ? true : fail("Error setting SO_KEEPALIVE: ");
    case SocketOption::Linger:
        return setLinger(fd, true, 5) == 0 ? true : fail("Error setting SO_LINGER option: ");
    case SocketOption::DontLinger:
        return setLinger(fd, false, 5) == 0 ? true : fail("Error setting SO_DONTLINGER option: ");
    case SocketOption::SendTimeout:
    case SocketOption::ReceiveTimeout:
        return setTimeout(fd, *socketLevelOption(option), value) == 0 ? true
                                                                               : fail("Error setting SO_xxTIMEO option: ");
    default:
        return setInt(fd, IPPROTO_TCP, option, value) == 0 ? true : fail("Error setting TCP option: ");
    }
}

bool setLingerZero(qintptr handle)
{
    return handle > 0 && setLinger(static_cast<int>(handle), true, 0) == 0;
}

int raiseReceiveBuffer(qintptr handle, int bytes)
{
    if (handle <= 0)
        return 0;
    const int fd = static_cast<int>(handle);
    // SO_RCVBUFFORCE passes the system limit for privileged processes; others get up to the limit.
    if (setInt(fd, SOL_SOCKET, SO_RCVBUFFORCE, bytes) != 0)
        setInt(fd, SOL_SOCKET, SO_RCVBUF, bytes);
    int granted = 0;
    socklen_t size = sizeof granted;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &size) != 0)
        return 0;
    return granted;
}

qint64 receiveDrops(qintptr handle)
{
    if (handle <= 0)
        return -1;
    std::array<quint32, SK_MEMINFO_VARS> memory{};
    socklen_t size = sizeof memory;
    if (::getsockopt(static_cast<int>(handle), SOL_SOCKET, SO_MEMINFO, memory.data(), &size) != 0
        || size < (SK_MEMINFO_DROPS + 1) * sizeof(quint32))
        return -1;
    return memory[SK_MEMINFO_DROPS];
}
