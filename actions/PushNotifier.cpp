#include "actions/PushNotifier.h"

#include "actions/ActionKeys.h"
#include "actions/PushMessage.h"
#include "shell/ErrorReport.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/TimeText.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
// Cuts only the text in the error report; messageFinished carries the whole answer.
constexpr qsizetype MaxLoggedAnswer = 300;
}

PushNotifier::PushNotifier(QObject* parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        if (m_inFlight) {
            // Set before abort(), which makes the reply emit finished; onFinished then needs the
            // flag to name the time limit as the cause.
            m_timedOut = true;
            m_inFlight->abort();
        }
    });
}

PushNotifier::~PushNotifier()
{
    m_queue.clear();
    if (m_inFlight) {
        // Disconnected first: abort() emits finished, and onFinished would otherwise queue the
        // message again and start another post during destruction.
        m_inFlight->disconnect(this);
        m_inFlight->abort();
    }
}

void PushNotifier::initPushOver(const QString& token)
{
    try {
        m_token = !token.isEmpty()
                      ? token
                      : readSetting(ActionKeys::PushAppID);
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Can't InitPushOver"), Error::fromException(e));
    }
    if (m_token.isEmpty())
        logTokenMissing();
}

void PushNotifier::logTokenMissing()
{
    if (m_tokenMissingLogged)
        return;
    m_tokenMissingLogged = true;
    logMain(translated(QStringLiteral("Push-Benachrichtigungen sind aus: kein Anwendungs-Token (\"PushOver\"/\"AppID\")"),
               QStringLiteral("Push notifications are off: no application token (\"PushOver\"/\"AppID\")")));
}

void PushNotifier::notify(const QString& message, qint16 priority)
{
    if (m_settings.pushOverId.isEmpty())
        return;
    const QString title = m_caption ? m_caption() : QString();
    sendPushMessage(m_settings.pushOverId, title, nowText(false) + QStringLiteral(": ") + message, priority,
                    QString());
}

void PushNotifier::sendPushMessage(const QString& recipient, const QString& title, const QString& message,
                                   qint16 priority, const QString& device)
{
    if (m_token.isEmpty()) {
        logTokenMissing();
        return;
    }
    if (m_queue.size() >= MaxQueued) {
        reportFailure(QStringLiteral("Can't Notify"), Error{0, QStringLiteral("Too many messages waiting for the push service"),
                                                            QStringLiteral("PushNotifier")});
        return;
    }
    m_queue.push_back(Pending{pushMessageBody(m_token, recipient, title, message, priority, device), 0});
    if (!m_inFlight)
        startNext();
}

void PushNotifier::startNext()
{
    if (m_inFlight)
        return;
    if (m_queue.empty()) {
        emit idle();
        return;
    }
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_current.attempts;

    QNetworkRequest request{QUrl(pushMessageUrl())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    m_timedOut = false;
    m_inFlight = m_manager.post(request, m_current.body);
    connect(m_inFlight, &QNetworkReply::finished, this, &PushNotifier::onFinished);
    m_limit.start(m_requestLimitMs);
}

void PushNotifier::onFinished()
{
    QNetworkReply* reply = m_inFlight;
    m_inFlight = nullptr;
    m_limit.stop();
    if (reply == nullptr)
        return;
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString answer = reply->isOpen() ? QString::fromUtf8(reply->readAll()) : QString();
    const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (!delivered) {
        QString why;
        if (m_timedOut)
            why = QStringLiteral("No answer within %1 ms").arg(m_requestLimitMs);
        else if (status != 0)
            why = QStringLiteral("HTTP %1 ").arg(status) + answer.left(MaxLoggedAnswer);
        else
            why = reply->errorString();
        reportFailure(QStringLiteral("Can't Notify"), Error{status != 0 ? status : static_cast<qint32>(reply->error()),
                                                            why, QStringLiteral("QNetworkAccessManager")});
        if (m_current.attempts < 2 && !m_finishing)
            m_queue.push_front(std::move(m_current));
    }
    emit messageFinished(delivered, status, answer);
    startNext();
}

bool PushNotifier::finishPending(int limitMs)
{
    m_finishing = true;
    if (!isIdle()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &PushNotifier::idle, &loop, &QEventLoop::quit);
        deadline.start(limitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (isIdle())
        return true;
    const std::size_t left = m_queue.size() + (m_inFlight ? 1 : 0);
    m_queue.clear();
    if (m_inFlight) {
        QNetworkReply* reply = m_inFlight;
        m_inFlight = nullptr;
        m_limit.stop();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    reportFailure(QStringLiteral("Can't Notify"),
                  Error{0, QStringLiteral("%1 message(s) given up at the end").arg(left), QStringLiteral("PushNotifier")});
    return false;
}
