#pragma once

#include "link/LinkSocket.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class SocketPortOwner;
class MainTickSource;
class QAbstractSocket;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;

// One socket of the link with the behaviour of the platform socket control
// the program was designed around: ten states, seven notifications to an
// owner (each connection reports accepted and connected at most once), every
// endpoint change starting from a closed socket, and every failure reported
// with the port's name, endpoint and state. Built on Qt sockets: a listening
// port accepts by taking the pending connection and closing its server, so
// the listening port itself becomes the connection.
class SocketPort final : public QObject, public LinkSocket {
    Q_OBJECT

public:
    enum SocketState {
        sckClosed = 0,
        sckOpen = 1,
        sckListening = 2,
        sckConnectionPending = 3,
        sckResolvingHost = 4,
        sckHostResolved = 5,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9,
    };
    static constexpr qint32 ProtocolTcp = 0;
    static constexpr qint32 ProtocolUdp = 1;

    explicit SocketPort(QObject* parent = nullptr);
    ~SocketPort() override;

    void acceptIncomingConnection(qint32 reference);
    // Makes a connection accepted elsewhere (the TCP ports' shared listener)
    // this port's connection: accepted and connected are raised, and data
    // that came with it is delivered. The port takes ownership.
    void takeOverConnection(QTcpSocket* socket);
    void bind(const QString& address = QString(), qint32 port = -1);
    void checkDataArrival();
    void connectToHost(const QString& address = QString(), qint32 port = -1);
    void disconnectFromHost();
    qint32 getSocketOption(qint32 level, qint32 option);
    void listen();
    // Returns whether the data was handed over (the failure is reported either way).
    bool sendData(const QByteArray& data);
    bool setSocketOption(qint32 option, qint32 value);
    static QString socketStateName(int state);
    // Waits, serving events, until n further ticks of the main timer have passed.
    void waitMainTicks(int n);

    bool isClosed() const;
    SocketPortOwner* owner() const { return m_callBack; }
    void setOwner(SocketPortOwner* owner);
    QString fullName() const { return m_fullName; }
    int index() const { return m_index; }
    void setIndex(int index);
    QString localAddress();
    void setLocalAddress(const QString& address);
    qint32 localPort();
    void setLocalPort(qint32 port);
    QString name() const { return m_name; }
    void setName(const QString& portName);
    void setReportContext(QObject* reportContext) { m_parentWindow = reportContext; }
    qint32 protocol() const;
    void setProtocol(qint32 protocol);
    QString remoteHost() const;
    void setRemoteHost(const QString& host);
    QString remoteAddress();
    void setRemoteAddress(const QString& address);
    qint32 remotePort();
    void setRemotePort(qint32 port);
    int state() const;
    bool isValid() const { return m_valid; }

    // Where the waits for the main timer look; without one they report the timer as disabled.
    void setTickSource(MainTickSource* ticks) { m_ticks = ticks; }
    // Address a TCP port listens on; empty (the default) means all IPv4 addresses.
    void setListenAddress(const QString& address) { m_listenAddress = address; }
    // For a port that connects from a fixed local port again and again:
    // bind with address reuse and close with a reset, so the next connect
    // can bind the same port at once.
    void setFixedLocalPortReuse(bool on) { m_fixedPortReuse = on; }
    // Receive buffer asked for when a UDP socket is bound (0 = system default).
    void setUdpReceiveBufferSize(int bytes) { m_udpReceiveBuffer = bytes; }
    // Whether one of the port's own events is running (the port must not be deleted now).
    bool isBusy() const { return m_handlerDepth > 0; }
    // The native handle, -1 without a socket.
    qintptr socketHandle() const;

    // LinkSocket
    bool sendLinkBytes(const QByteArray& bytes) override;
    QString linkRemoteAddress() const override { return m_remoteAddress; }
    qint32 linkRemotePort() const override { return m_remotePort; }

signals:
    // Raised instead of the owner's notifications while no owner is set.
    void acceptedEvent(const QString& portName, int index);
    void connectedEvent(const QString& portName, int index, const QString& address, qint32 port);
    void disconnectedEvent(const QString& portName, int index, const QString& address, qint32 port);
    void dataReceivedEvent(const QString& portName, int index, const QByteArray& data, const QString& address,
                           qint32 port);
    void errorEvent(const QString& portName, int index, qint32 errorCode, const QString& errorText);
    void incomingConnectionEvent(const QString& portName, int index, const QString& address, qint32 port,
                                 qint32 reference, bool* accept);
    void sendCompleteEvent(const QString& portName, int index);

private:
    friend class HandlerScope;

    void closeSocket();
    void retire(QObject* object);
    void purgeRetired();
    void adoptConnection(QTcpSocket* socket);
    void watchTcp(QTcpSocket* socket);
    void watchUdp(QUdpSocket* socket);
    // Explicit binds use the local address; the implicit bind of a send only the port.
    bool bindUdp(bool withLocalAddress);
    QAbstractSocket* activeSocket() const;

    void onConnectionRequest();
    void onTcpConnected();
    void onTcpReadyRead();
    void onTcpDisconnected();
    void onTcpBytesWritten();
    void onUdpReadyRead();
    void onSocketError(int error, const QString& description);
    void deliverTcpData();
    void deliverDatagrams();
    void deliverDatagram(QByteArrayView data, const QHostAddress& sender, quint16 senderPort);

    void raiseAccepted();
    void raiseConnected();
    void raiseDisconnected(const QString& address, qint32 port);
    void raiseDataReceived(const QByteArray& data, const QString& address, qint32 port);
    void raiseError(qint32 number, const QString& message);
    bool raiseIncomingConnection(const QString& address, qint32 port, qint32 reference);
    void raiseSendComplete();
    void queueSendComplete();

    // The failure report of the port's own operations; uses the pending error.
    void reportFailure(const QString& operation);
    QString contextName();

    QObject* m_parentWindow = nullptr;
    SocketPortOwner* m_callBack = nullptr;
    MainTickSource* m_ticks = nullptr;
    bool m_acceptedRaised = false;
    bool m_connectedRaised = false;
    bool m_valid = false;
    bool m_hasCallBack = false;
    int m_index = -1;
    qint32 m_localPort = 0;
    qint32 m_remotePort = 0;
    QString m_remoteHost;
    QString m_remoteAddress;
    QString m_localAddress;
    QString m_name;
    QString m_fullName;
    qint32 m_protocol = ProtocolTcp;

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
};
