#pragma once

#include "link/LinkSocket.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class IfcCommonWinSock;
class MainTickSource;
class QAbstractSocket;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;

// One socket of the link with the behaviour of the platform socket control
// the program was designed around: ten states, seven notifications to an
// owner (each connection reports Accepted and Connected at most once), every
// endpoint change starting from a closed socket, and every failure reported
// with the port's name, endpoint and state. Built on Qt sockets: a listening
// port accepts by taking the pending connection and closing its server, so
// the listening port itself becomes the connection.
class clsCommonWinSockPort final : public QObject, public LinkSocket {
    Q_OBJECT

public:
    enum WinSockState {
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

    explicit clsCommonWinSockPort(QObject* parent = nullptr);
    ~clsCommonWinSockPort() override;

    void AcceptIncomingConnection(qint32 lngReference);
    // Makes a connection accepted elsewhere (the TCP ports' shared listener)
    // this port's connection: Accepted and Connected are raised, and data
    // that came with it is delivered. The port takes ownership.
    void TakeOverConnection(QTcpSocket* socket);
    void Bind(const QString& strIPAds = QString(), qint32 lngIPPort = -1);
    void CheckDataArrival();
    void Connect(const QString& strIPAds = QString(), qint32 lngIPPort = -1);
    void Disconnect();
    qint32 GetSocketOption(qint32 lngLevel, qint32 lngOption);
    void Listen();
    // Returns whether the data was handed over (the failure is reported either way).
    bool SendData(const QByteArray& strData);
    bool SetSocketOption(qint32 lngOption, qint32 lngOptVal);
    static QString WinSockStateName(int intState);
    // Waits, serving events, until n further ticks of the main timer have passed.
    void WaitMainTicks(int n);

    bool Closed() const;
    IfcCommonWinSock* CallBack() const { return m_callBack; }
    void SetCallBack(IfcCommonWinSock* objCallBack);
    QString FullName() const { return m_fullName; }
    int Index() const { return m_index; }
    void SetIndex(int intIndex);
    QString LocalIPAds();
    void SetLocalIPAds(const QString& strIPAds);
    qint32 LocalPort();
    void SetLocalPort(qint32 lngPort);
    QString Name() const { return m_name; }
    void SetName(const QString& strName);
    void SetParent(QObject* frmParent) { m_parentWindow = frmParent; }
    qint32 Protocol() const;
    void SetProtocol(qint32 lngProtocol);
    QString RemoteHost() const;
    void SetRemoteHost(const QString& strHost);
    QString RemoteIPAds();
    void SetRemoteIPAds(const QString& strIPAds);
    qint32 RemotePort();
    void SetRemotePort(qint32 lngPort);
    int State() const;
    bool Valid() const { return m_valid; }

    // Where the waits for the main timer look; without one they report the timer as disabled.
    void SetTickSource(MainTickSource* ticks) { m_ticks = ticks; }
    // Address a TCP port listens on; empty (the default) means all IPv4 addresses.
    void SetListenAddress(const QString& address) { m_listenAddress = address; }
    // For a port that connects from a fixed local port again and again:
    // bind with address reuse and close with a reset, so the next connect
    // can bind the same port at once.
    void SetFixedLocalPortReuse(bool on) { m_fixedPortReuse = on; }
    // Receive buffer asked for when a UDP socket is bound (0 = system default).
    void SetUdpReceiveBufferSize(int bytes) { m_udpReceiveBuffer = bytes; }
    // Whether one of the port's own events is running (the port must not be deleted now).
    bool isBusy() const { return m_handlerDepth > 0; }
    // The native handle, -1 without a socket.
    qintptr SocketHandle() const;

    // LinkSocket
    bool sendLinkBytes(const QByteArray& bytes) override;
    QString linkRemoteAddress() const override { return m_remoteIPAds; }
    qint32 linkRemotePort() const override { return m_remotePort; }

signals:
    // Raised instead of the owner's notifications while no owner is set.
    void AcceptedEvent(const QString& strName, int intIndex);
    void ConnectedEvent(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort);
    void DisconnectedEvent(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort);
    void DataReceivedEvent(const QString& strName, int intIndex, const QByteArray& strData, const QString& strIPAds,
                           qint32 lngIPPort);
    void ErrorEvent(const QString& strName, int intIndex, qint32 lngError, const QString& strErrorMsg);
    void IncomingConnectionEvent(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort,
                                 qint32 lngReference, bool* blnAccept);
    void SendCompleteEvent(const QString& strName, int intIndex);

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
    IfcCommonWinSock* m_callBack = nullptr;
    MainTickSource* m_ticks = nullptr;
    bool m_acceptedRaised = false;
    bool m_connectedRaised = false;
    bool m_valid = false;
    bool m_hasCallBack = false;
    int m_index = -1;
    qint32 m_localPort = 0;
    qint32 m_remotePort = 0;
    QString m_remoteHost;
    QString m_remoteIPAds;
    QString m_localIPAds;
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
    // Bumped by every close, so a queued SendComplete of an old connection is dropped.
    quint64 m_generation = 0;
    // Socket objects are freed only when none of their signals is on the stack.
    int m_handlerDepth = 0;
    QList<QPointer<QObject>> m_retired;
    // UDP: the buffers datagrams are read into, and the text of the last sender's address.
    QByteArray m_datagramBuffers;
    QHostAddress m_lastSender;
    QString m_lastSenderText;
};
