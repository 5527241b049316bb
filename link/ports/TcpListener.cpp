#include "link/ports/TcpListener.h"

#include "shell/ErrorReport.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
constexpr qint32 InvalidArgumentError = 380;
}

TcpListener::TcpListener(QObject* parent) : QObject(parent) {}

TcpListener::~TcpListener() { close(); }

bool TcpListener::listen(const QString& address, qint32 port)
{
    close();
    auto* server = new QTcpServer(this);
    // One accepted connection is held at a time: the others wait in the
    // system's backlog until a port takes it.
    server->setMaxPendingConnections(1);
    const QHostAddress host = address.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(address);
    if (port < 0 || port > 65535 || !server->listen(host, static_cast<quint16>(port))) {
        if (server->serverError() == QAbstractSocket::UnknownSocketError)
            RaiseError(InvalidArgumentError, QStringLiteral("Invalid local port %1").arg(port),
                       QStringLiteral("TcpListener"));
        else
            RaiseError(server->serverError(), server->errorString(), QStringLiteral("QTcpServer"));
        server->deleteLater();
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, &TcpListener::connectionWaiting);
    connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError error) {
        if (server != m_server)
            return;
        m_accepting = false;  // the server has paused itself
        emit acceptFailed(error, server->errorString());
    });
    m_server = server;
    m_accepting = true;
    return true;
}

void TcpListener::close()
{
    if (!m_server)
        return;
    QTcpServer* server = m_server;
    m_server = nullptr;
    QObject::disconnect(server, nullptr, this, nullptr);
    server->close();
    server->deleteLater();
}

bool TcpListener::isListening() const { return m_server && m_server->isListening(); }

qint32 TcpListener::port() const { return m_server ? m_server->serverPort() : 0; }

bool TcpListener::hasWaitingConnection() const { return m_server && m_server->hasPendingConnections(); }

QTcpSocket* TcpListener::takeConnection()
{
    if (!hasWaitingConnection())
        return nullptr;
    QTcpSocket* socket = m_server->nextPendingConnection();
    if (socket)
        socket->setParent(nullptr);
    // Taking a connection lets the server accept again; keep it paused if asked.
    if (!m_accepting)
        m_server->pauseAccepting();
    return socket;
}

void TcpListener::setAccepting(bool on)
{
    if (!m_server || on == m_accepting)
        return;
    m_accepting = on;
    if (on)
        m_server->resumeAccepting();
    else
        m_server->pauseAccepting();
}
