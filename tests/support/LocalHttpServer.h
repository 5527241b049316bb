#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <utility>

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for tests
// of the program's HTTP clients. Each path answers as set; an unknown path
// gets 404. A path set to stay silent accepts and never answers.
class LocalHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool silent = false;
    };
    struct Request {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };

    LocalHttpServer();

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path) const;

    void setAnswer(const QString& path, const Answer& answer) { m_answers.insert(path, answer); }
    // The next count requests of the path get this status, later ones its answer.
    void failNext(const QString& path, int count, int status) { m_failures.insert(path, {count, status}); }
    // Every request received, in order.
    const QList<Request>& requests() const { return m_requests; }
    int requestCount(const QString& path) const;

    // The fields of a form body, percent-decoded, values read as UTF-8.
    static QHash<QString, QString> formFields(const QByteArray& body);

private:
    void onNewConnection();

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QString, std::pair<int, int>> m_failures;  // path: count, status
    QList<Request> m_requests;
};
