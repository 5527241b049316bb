#pragma once

#include "link/LinkSocket.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class MainTickSource;
class QAbstractSocket;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;

// The states of a socket port; the numbers appear in traces of older
// installations, so they are fixed.
enum class SocketState : int {
    Closed = 0,
    Open = 1,
    Listening = 2,
    ConnectionPending = 3,
    ResolvingHost = 4,
    HostResolved = 5,
    Connecting = 6,
    Connected = 7,
    Closing = 8,
    Error = 9,
};

enum class SocketProtocol : qint32 { Tcp = 0, Udp = 1 };

// Everything a socket port is made with.
struct SocketPortConfig {
    // The port's name in logs and traces ("TaluTcp"); with an index of 0 or
    // more its full name carries the index ("TaluTcp0").
    QString name;
    int index = -1;
    SocketProtocol protocol = SocketProtocol::Tcp;
    QString localAddress;
    qint32 localPort = 0;
    // Named in the failure reports (the main window); without it the port is
    // not usable, as it reports when it is made.
    QObject* reportContext = nullptr;
    // Where the waits for the main timer look; without one they report the timer as disabled.
    MainTickSource* ticks = nullptr;
    // Address a TCP port listens on; empty means all IPv4 addresses.
    QString listenAddress;
    // For a port that connects from a fixed local port again and again:
    // bind with address reuse and close with a reset, so the next connect
    // can bind the same port at once.
    bool fixedLocalPortReuse = false;
    // Receive buffer asked for when a UDP socket is bound (0 = system default).
    int udpReceiveBufferBytes = 0;
};

// One socket of the link with the behaviour of the platform socket control
// the program was designed around: ten states, seven notifications as
// signals (each connection reports accepted and connected at most once),
// every endpoint change starting from a closed socket, and every failure
// reported with the port's name, endpoint and state. Built on Qt sockets: a
// listening port accepts by taking the pending connection and closing its
// server, so the listening port itself becomes the connection. Each owner
// connects the signals of each of its ports to that port's own handler.
class SocketPort final : public QObject, public LinkSocket {
    Q_OBJECT

public:
    explicit SocketPort(const SocketPortConfig& config, QObject* parent = nullptr);
    ~SocketPort() override;

    // Lets the port go: it raises nothing more, and goes at once or, when one
    // of its own events is on the stack, once that event has ended.
    static void release(std::unique_ptr<SocketPort>& port);

    void acceptIncomingConnection(qint32 reference);
    // Makes a connection accepted elsewhere (the TCP ports' shared listener)
    // this port's connection: accepted and connected are raised, and data
    // that came with it is delivered. The port takes ownership.
    void takeOverConnection(QTcpSocket* socket);
    void bind(const QString& address = QString(), qint32 port = -1);
    // UDP: delivers every datagram the socket still holds (as dataReceived),
    // for at most budgetMs; used at shutdown, so nothing the kernel has
    // taken in is lost.
    void drainDatagrams(qint64 budgetMs);
    void checkDataArrival();
    void connectToHost(const QString& address = QString(), qint32 port = -1);
    void disconnectFromHost();
    qint32 socketOption(qint32 level, qint32 option);
    void listen();
    // Returns whether the data was handed over (the failure is reported either way).
    bool sendData(const QByteArray& data);
    bool setSocketOption(qint32 option, qint32 value);
    static QString socketStateName(SocketState state);
    // Waits, serving events, until n further ticks of the main timer have passed.
    void waitMainTicks(int n);

    bool isClosed() const;
    QString fullName() const { return m_fullName; }
    int index() const { return m_index; }
    QString localAddress();
    void setLocalAddress(const QString& address);
    qint32 localPort();
    void setLocalPort(qint32 port);
    QString name() const { return m_name; }
    SocketProtocol protocol() const { return m_protocol; }
    QString remoteHost() const;
    void setRemoteHost(const QString& host);
    QString remoteAddress();
    void setRemoteAddress(const QString& address);
    qint32 remotePort();
    void setRemotePort(qint32 port);
    SocketState state() const;
    bool isValid() const { return m_valid; }

    // Whether one of the port's own events is running (the port must not be deleted now).
    bool isBusy() const { return m_handlerDepth > 0; }
    // The native handle, -1 without a socket.
    qintptr socketHandle() const;

    // LinkSocket
    Status sendLinkBytes(const QByteArray& bytes) override;
    QString linkRemoteAddress() const override { return m_remoteAddress; }
    qint32 linkRemotePort() const override { return m_remotePort; }

signals:
    void accepted();
    void connected(const QString& address, qint32 port);
    void disconnected(const QString& address, qint32 port);
    // Data is one byte per character of the link.
    void dataReceived(const QByteArray& data, const QString& address, qint32 port);
    // errorCode is 0 for failures of the port's own operations.
    void errorOccurred(qint32 errorCode, const QString& errorText);
    // A handler sets *accept to take the connection on this port.
    void incomingConnection(const QString& address, qint32 port, qint32 reference, bool* accept);
    void sendComplete();

private:
    friend class HandlerScope;

    void closeSocket();
    void retire(QObject* object);
    void purgeRetired();
    void adoptConnection(QTcpSocket* socket);
    void watchTcp(QTcpSocket* socket);
    void watchUdp(QUdpSocket* socket);
    // Explicit binds use the local address; the implicit bind of a send only the port.
    Status bindUdp(bool withLocalAddress);
    QAbstractSocket* activeSocket() const;

    void onConnectionRequest();
    void onTcpConnected();
    void onTcpReadyRead();
    void onTcpDisconnected();
    void onTcpBytesWritten();
    void onUdpReadyRead();
    void udpTurn();
    void onSocketError(int error, const QString& description);
    void deliverTcpData();
    // Delivers what the UDP socket holds, for at most turnMs; true when it
    // emptied the socket's queue.
    bool deliverDatagrams(qint64 turnMs);
    void deliverDatagram(QByteArrayView data, const QHostAddress& sender, quint16 senderPort);

    void notifyAccepted();
    void notifyConnected();
    void notifyDisconnected(const QString& address, qint32 port);
    void notifyDataReceived(const QByteArray& data, const QString& address, qint32 port);
    void notifyError(qint32 number, const QString& message);
    bool askIncomingConnection(const QString& address, qint32 port, qint32 reference);
    void notifySendComplete();
    void queueSendComplete();

    // The failure report of the port's own operations, and the error event with it.
    void reportFailure(const QString& operation, const Error& error);
    QString contextName();

    QObject* m_parentWindow = nullptr;
    MainTickSource* m_ticks = nullptr;
    bool m_acceptedNotified = false;
    bool m_connectedNotified = false;
    bool m_valid = false;
    int m_index = -1;
    qint32 m_localPort = 0;
    qint32 m_remotePort = 0;
    QString m_remoteHost;
    QString m_remoteAddress;
    QString m_localAddress;
    QString m_name;
    QString m_fullName;
    SocketProtocol m_protocol = SocketProtocol::Tcp;

    QString m_listenAddress;
    bool m_fixedPortReuse = false;
    int m_udpReceiveBuffer = 0;

    // The live socket objects; at most one of them is in use.
    QPointer<QTcpServer> m_server;
    QPointer<QTcpSocket> m_tcp;
    QPointer<QUdpSocket> m_udp;
    // Connection requests taken from the server, by reference, until accepted or refused.
    QHash<qint32, QPointer<QTcpSocket>> m_requests;
    qint32 m_nextReference = 0;
    // Bumped by every close, so a queued sendComplete of an old connection is dropped.
    quint64 m_generation = 0;
    // Socket objects are freed only when none of their signals is on the stack.
    int m_handlerDepth = 0;
    QList<QPointer<QObject>> m_retired;
    // UDP: the buffers datagrams are read into, and the text of the last sender's address.
    QByteArray m_datagramBuffers;
    QHostAddress m_lastSender;
    QString m_lastSenderText;
    // When the last turn emptied the queue, and the wait that gathers the
    // datagrams arriving soon after it into one turn.
    QElapsedTimer m_udpDrainedAt;
    QTimer m_udpGatherTimer;
};
