#pragma once

#include "shell/Result.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class QTcpServer;
class QTcpSocket;

// The listening socket of the three TCP link ports. It stays open while the
// ports serve their connections, so a client is never refused. Connections
// are accepted at once and wait here until a port takes them, so the ports
// can see which waiting client has already sent its frame and which one has
// sent nothing. At most MaxWaiting wait; beyond that the oldest waiting one
// that has sent nothing is closed.
class TcpListener final : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxWaiting = 64;
    // A waiting connection's bytes kept until a port takes it; a link frame
    // is far smaller, and a flooding client then waits in its own socket.
    static constexpr qint64 WaitingReadBytes = 64 * 1024;

    explicit TcpListener(QObject* parent = nullptr);
    ~TcpListener() override;

    // Empty address: all IPv4 addresses. On failure the Error of the socket.
    Status listen(const QString& address, qint32 port);
    void close();
    bool isListening() const;
    qint32 port() const;

    bool hasWaitingConnection() const { return !m_waiting.empty(); }
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }
    // The connection to serve next, the caller owns it: the oldest that has
    // sent data, else the oldest. nullptr when none waits.
    QTcpSocket* takeConnection();
    // Accepting again after a failed accept paused it.
    void resumeAccepting();

signals:
    // A connection has been accepted, or a waiting one has sent data.
    void connectionWaiting();
    // Accepting failed (for example no descriptors left); accepting has paused.
    void acceptFailed(int error, const QString& description);

private:
    void acceptPending();
    void forget(QTcpSocket* socket);
    void closeWaiting(QTcpSocket* socket);

    QPointer<QTcpServer> m_server;
    std::deque<QPointer<QTcpSocket>> m_waiting;
};
