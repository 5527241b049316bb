#include "link/ports/TcpListener.h"

#include "shell/ErrorReport.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {
constexpr qint32 InvalidArgumentError = 380;
}

TcpListener::TcpListener(QObject* parent) : QObject(parent) {}

TcpListener::~TcpListener() { close(); }

Status TcpListener::listen(const QString& address, qint32 port)
{
    close();
    auto* server = new QTcpServer(this);
    const QHostAddress host = address.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(address);
    if (port < 0 || port > 65535 || !server->listen(host, static_cast<quint16>(port))) {
        const Error error = server->serverError() == QAbstractSocket::UnknownSocketError
                                ? Error{InvalidArgumentError, QStringLiteral("Invalid local port %1").arg(port),
                                        QStringLiteral("TcpListener")}
                                : Error{server->serverError(), server->errorString(), QStringLiteral("QTcpServer")};
        server->deleteLater();
        return error;
    }
    connect(server, &QTcpServer::newConnection, this, &TcpListener::acceptPending);
    connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError error) {
        if (server != m_server)
            return;
        // The server has paused itself.
        emit acceptFailed(error, server->errorString());
    });
    m_server = server;
    return {};
}

void TcpListener::close()
{
    // The list is emptied before any socket is aborted, so code reached from here already sees no
    // waiting connections.
    for (const QPointer<QTcpSocket>& socket : std::exchange(m_waiting, {})) {
        if (socket) {
            QObject::disconnect(socket, nullptr, this, nullptr);
            socket->abort();
            socket->deleteLater();
        }
    }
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

void TcpListener::resumeAccepting()
{
    if (m_server)
        m_server->resumeAccepting();
}

void TcpListener::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(this);
        // Once this buffer is full, Qt stops reading and TCP flow control holds the sender back.
        socket->setReadBufferSize(WaitingReadBytes);
        connect(socket, &QTcpSocket::readyRead, this, &TcpListener::connectionWaiting);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closeWaiting(socket); });
        m_waiting.emplace_back(socket);
        if (m_waiting.size() > std::size_t(MaxWaiting)) {
            // Full: the oldest that has said nothing makes room; if all have
            // spoken, the oldest of all.
            auto silent = std::find_if(m_waiting.begin(), m_waiting.end(),
                                       [](const QPointer<QTcpSocket>& s) { return s && s->bytesAvailable() == 0; });
            // The connection just accepted is a candidate too: if the 64 before it have all sent
            // data and it has not, it is the one closed.
            closeWaiting(silent != m_waiting.end() ? silent->data() : m_waiting.front().data());
        }
    }
    emit connectionWaiting();
}

QTcpSocket* TcpListener::takeConnection()
{
    // Entries whose socket has been destroyed are dropped first; the search below relies on that
    // and dereferences without a null check.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [](const QPointer<QTcpSocket>& s) { return !s; }),
                    m_waiting.end());
    if (m_waiting.empty())
        return nullptr;
    auto next = std::find_if(m_waiting.begin(), m_waiting.end(),
                             [](const QPointer<QTcpSocket>& s) { return s->bytesAvailable() > 0; });
    if (next == m_waiting.end())
        next = m_waiting.begin();
    QTcpSocket* socket = next->data();
    m_waiting.erase(next);
    // Without this, a later disconnect would run closeWaiting on a socket that the caller now
    // owns.
    QObject::disconnect(socket, nullptr, this, nullptr);
    // 0 lifts the waiting limit, so the new owner reads without a cap.
    socket->setReadBufferSize(0);
    socket->setParent(nullptr);
    return socket;
}

void TcpListener::forget(QTcpSocket* socket)
{
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), socket), m_waiting.end());
}

void TcpListener::closeWaiting(QTcpSocket* socket)
{
    if (!socket)
        return;
    forget(socket);
    QObject::disconnect(socket, nullptr, this, nullptr);
    // abort can emit disconnected, which would re-enter this method if still connected. Deletion
    // is deferred because this may be running inside that very signal.
    socket->abort();
    socket->deleteLater();
}
