#include "mirror/MirrorConnection.h"

#include "link/ports/SocketPort.h"

MirrorConnection::MirrorConnection(MirrorEndpoints endpoints, LinkCipher& cipher, const Clock& clock,
                                   QObject* window, MainTickSource* ticks, QObject* parent)
    : MirrorPort(parent),
      m_endpoints(std::move(endpoints)),
      m_window(window),
      m_ticks(ticks),
      m_pipeline(cipher, clock)
{
    m_pipeline.setMirrorConsumer(this);
    createSocket();
}

MirrorConnection::~MirrorConnection() { release(); }

void MirrorConnection::createSocket()
{
    // A new generation, so a receive still running on the old port stops.
    const quint64 generation = m_record.receiveGeneration + 1;
    m_record = LinkPort();
    m_record.receiveGeneration = generation;
    m_record.kind = LinkPortKind::Mirror;
    m_record.prefix = QStringLiteral("[M] ");

    SocketPortConfig config;
    config.name = QStringLiteral("TaluMirror");
    config.index = m_record.index;
    config.protocol = SocketProtocol::Tcp;
    config.localAddress = m_endpoints.localAddress;
    config.localPort = m_endpoints.localPort;
    config.reportContext = m_window;
    config.ticks = m_ticks;
    // A Slave listens on the mirror's own local address only.
    config.listenAddress = m_endpoints.localAddress;
    m_socket = std::make_unique<SocketPort>(config);
    m_record.socket = m_socket.get();
    m_socket->setRemoteAddress(m_endpoints.remoteAddress);
    m_socket->setRemotePort(m_endpoints.remotePort);

    SocketPort* socket = m_socket.get();
    connect(socket, &SocketPort::connected, this,
            [this](const QString& address, qint32 port) { emit portEvent(MirrorEvent::connected(address, port)); });
    connect(socket, &SocketPort::disconnected, this,
            [this](const QString& address, qint32 port) { emit portEvent(MirrorEvent::disconnected(address, port)); });
    connect(socket, &SocketPort::dataReceived, this,
            [this](const QByteArray& data, const QString& address, qint32 port) {
                m_pipeline.receiveLinkData(m_record, address, port, data);
            });
    connect(socket, &SocketPort::errorOccurred, this,
            [this](qint32 code, const QString& text) { emit portEvent(MirrorEvent::failed(code, text)); });
    connect(socket, &SocketPort::incomingConnection, this,
            [this](const QString& address, qint32 port, qint32, bool* accept) {
                emit portEvent(MirrorEvent::connectionOffered(address, port, accept));
            });
    connect(socket, &SocketPort::sendComplete, this, [this] { emit portEvent(MirrorEvent::sendComplete()); });
}

void MirrorConnection::release()
{
    m_record.socket = nullptr;
    SocketPort::release(m_socket);
}

// localPort is where a Slave listens; a Master connects from any free port.
// From the fixed one, a connect within a minute after this side closed the
// last connection (a dropped link, a restart, a kill) would meet that
// connection still in TIME_WAIT and fail until it expires.
void MirrorConnection::connectToHost()
{
    if (m_socket) {
        m_socket->setLocalPort(0);
        m_socket->connectToHost();
    }
}

void MirrorConnection::listen()
{
    if (m_socket) {
        m_socket->setLocalPort(m_endpoints.localPort);
        m_socket->listen();
    }
}

void MirrorConnection::recreate()
{
    release();
    createSocket();
}

void MirrorConnection::sendLinkMessage(const QString& text) { m_pipeline.sendLinkMessage(m_record, text); }

void MirrorConnection::resetReceiveState()
{
    m_record.disconnectDeadline = 0;
    m_record.remoteAddress.clear();
    m_record.clearReceived();
}

QString MirrorConnection::remoteHost() const
{
    return m_socket ? m_socket->remoteHost() : m_endpoints.remoteAddress;
}

qint32 MirrorConnection::remotePort() const { return m_socket ? m_socket->remotePort() : m_endpoints.remotePort; }

void MirrorConnection::closeLinkConnection(LinkPort& port)
{
    if (port.socket && m_socket)
        m_socket->disconnectFromHost();
}
