#pragma once

#include "actions/NotificationSettings.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>


// Sends push messages to the push service without ever waiting for it:
// messages are queued in order and posted one at a time, each within a time
// limit (15 s); a failed post is reported with the HTTP status and the
// service's answer and tried once more. The queue is bounded, so a service
// that never answers cannot make it grow without end.
class PushNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultRequestLimitMs = 15000;
    static constexpr std::size_t MaxQueued = 200;

    explicit PushNotifier(QObject* parent = nullptr);
    ~PushNotifier() override;

    const NotificationSettings& settings() const { return m_settings; }
    // The notifications dialog's OK: takes effect with the next message.
    void setSettings(const NotificationSettings& settings) { m_settings = settings; }
    void loadSettings() { m_settings = loadNotificationSettings(); }

    // A non-empty token becomes the application token; an empty one means
    // "PushOver"/"AppID" (no built-in value). Without a token nothing is sent,
    // and the main log says so once.
    void initPushOver(const QString& token);
    QString token() const { return m_token; }

    // Title of every message: the main window's caption text.
    void setCaptionSource(std::function<QString()> caption) { m_caption = std::move(caption); }

    // Nothing without a recipient; otherwise one message titled with the
    // caption, reading the regional time stamp, ": " and the message.
    void notify(const QString& message, qint16 priority);

    // Queues one message exactly as given (the Test button uses it with the
    // recipient box's content). Returns at once; messageFinished tells the end.
    void sendPushMessage(const QString& recipient, const QString& title, const QString& message, qint16 priority,
                         const QString& device);

    bool isIdle() const { return m_queue.empty() && !m_inFlight; }
    std::size_t queuedCount() const { return m_queue.size(); }

    // For the shutdown: runs a local event loop until every queued message
    // has been sent or failed, without retries; what is left at the limit is
    // given up (and logged). Returns whether everything was handled.
    bool finishPending(int limitMs);

    void setRequestLimitMs(int ms) { m_requestLimitMs = ms; }
    int requestLimitMs() const { return m_requestLimitMs; }

signals:
    // After each post: delivered when the service answered with a 2xx status.
    void messageFinished(bool delivered, int httpStatus, const QString& answer);
    void idle();

private:
    struct Pending {
        QByteArray body;
        int attempts = 0;
    };
    void startNext();
    void onFinished();
    void logTokenMissing();

    NotificationSettings m_settings;
    QString m_token;
    bool m_tokenMissingLogged = false;
    std::function<QString()> m_caption;

    QNetworkAccessManager m_manager;
    std::deque<Pending> m_queue;
    QPointer<QNetworkReply> m_inFlight;
    Pending m_current;
    QTimer m_limit;
    bool m_timedOut = false;
    bool m_finishing = false;
    int m_requestLimitMs = DefaultRequestLimitMs;
};
