#pragma once

#include <QString>
#include <QtGlobal>

// Socket options by their numbers on the link's original platform (levels
// 0xFFFF = socket, 6 = TCP; SO_LINGER 128, SO_DONTLINGER -129, ...), carried
// out on a native socket handle.
namespace SocketOption {
inline constexpr qint32 LevelSocket = 0xFFFF;
inline constexpr qint32 LevelTcp = 6;

inline constexpr qint32 ReuseAddress = 4;
inline constexpr qint32 KeepAlive = 8;
inline constexpr qint32 Broadcast = 0x20;
inline constexpr qint32 Linger = 128;
inline constexpr qint32 DontLinger = -129;
inline constexpr qint32 SendBuffer = 0x1001;
inline constexpr qint32 ReceiveBuffer = 0x1002;
inline constexpr qint32 SendTimeout = 4101;
inline constexpr qint32 ReceiveTimeout = 4102;
inline constexpr qint32 ErrorStatus = 0x1007;
inline constexpr qint32 Type = 0x1008;
inline constexpr qint32 TcpNoDelay = 1;
}  // namespace SocketOption

// Reads an option; for Linger and DontLinger only the on/off half. On
// failure the result is the system's error number.
qint32 readSocketOption(qintptr handle, qint32 level, qint32 option);

// Sets an option as the socket port does for its protocol (0 TCP, 1 UDP).
// On failure the text names what failed and ends in the system's error
// number; the result is then false.
bool writeSocketOption(qintptr handle, qint32 protocol, qint32 option, qint32 value, QString* failure);

// Linger on with 0 seconds: the next close resets the connection instead of
// leaving it in TIME_WAIT.
bool setLingerZero(qintptr handle);

// Asks for a receive buffer of that size, above the system limit where the
// process may (so a burst of datagrams waits in the kernel, not lost).
// Returns the size the system granted.
int raiseReceiveBuffer(qintptr handle, int bytes);

// The datagrams the kernel dropped at this socket since it was made, most
// of them for a full receive buffer; -1 where the system does not tell. One
// system call: for a status read now and then, not per datagram.
qint64 receiveDrops(qintptr handle);
