#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

// The listening socket of the three TCP link ports. It stays open while the
// ports serve their connections, so a client is never refused; each accepted
// connection is handed to a free port. While no port is free, accepting
// pauses and clients wait in the system's backlog.
class TcpListener final : public QObject {
    Q_OBJECT

public:
    explicit TcpListener(QObject* parent = nullptr);
    ~TcpListener() override;

    // Empty address: all IPv4 addresses. On failure the pending error is
    // raised (RaiseError) and false is returned.
    bool listen(const QString& address, qint32 port);
    void close();
    bool isListening() const;
    qint32 port() const;

    bool hasWaitingConnection() const;
    // The next accepted connection, or nullptr; the caller owns it.
    QTcpSocket* takeConnection();
    void setAccepting(bool on);

signals:
    // A connection has been accepted and waits to be taken.
    void connectionWaiting();
    // Accepting failed (for example no descriptors left); accepting has paused.
    void acceptFailed(int error, const QString& description);

private:
    QPointer<QTcpServer> m_server;
    bool m_accepting = true;
};
