/*
 * Answers HTTP requests from tests with prepared responses and records what was asked. Each
 * connection collects its bytes until a request is complete, which is then stored, matched by path
 * and answered, after which the connection is closed. Everything runs in Qt signal handlers, so
 * the thread that owns the server must run its event loop for an answer to go out.
 */
#include "support/LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

LocalHttpServer::LocalHttpServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

int LocalHttpServer::requestCount(const QString& path) const
{
    int count = 0;
    // Paths must match exactly, and a query string is part of the recorded path.
    for (const Request& request : m_requests)
        count += request.path == path ? 1 : 0;
    return count;
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A request may arrive in several pieces. The handler holds the shared buffer, so the
        // bytes last from one readyRead to the next and each connection has its own.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = QString::fromLatin1(first.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
            }
            // Without a content-length header this is 0, and the request ends with its blank line.
            const int length = request.headers.value("content-length").toInt();
            // With the blank line found at byte 100 and a length of 20, the request is complete at
            // 124 bytes.
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            m_requests << request;

            const auto found = m_answers.constFind(request.path);
            Answer answer = found != m_answers.constEnd() ? *found : Answer{404, "not found", false};
            // A pending failure replaces the set answer, even a silent one. After failNext(path,
            // 2, 503) two requests get 503 and the third gets the normal answer.
            auto failure = m_failures.find(request.path);
            if (failure != m_failures.end() && failure->first > 0) {
                --failure->first;
                answer = Answer{failure->second, "failed", false};
            }
            // The request has already been recorded, so a test can still see it while its client
            // waits.
            if (answer.silent)
                return;
            QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + (answer.status == 200 ? " OK" : " Error")
                                  + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(answer.body.size())
                                  + "\r\nConnection: close\r\n\r\n" + answer.body;
            socket->write(response);
            socket->disconnectFromHost();
        });
    }
}

QHash<QString, QString> LocalHttpServer::formFields(const QByteArray& body)
{
    QHash<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // A name without an equals sign gets an empty value, and a repeated name keeps its last
        // value.
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}
