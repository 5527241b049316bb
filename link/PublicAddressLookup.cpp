/*
 * Asks up to two web services for the public address and emits finished() with the address, or
 * with "?" when neither gave one. start() asks the first service; onReplyFinished() checks the
 * answer and either finishes or asks the second. m_endpoint holds the state: 0 when idle, 1 or 2
 * for the service being asked, -1 while an answer without any request is queued. init() must come
 * first, since without its network manager the result is "?". lookUp() runs the same steps but
 * waits for the result in a local event loop.
 */
#include "link/PublicAddressLookup.h"

#include "link/NetworkKeys.h"
#include "shell/ErrorReport.h"
#include "shell/Settings.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <exception>

namespace {
constexpr qsizetype kLoggedAnswerChars = 200;

// Only a plain address counts: a page that says something else is no answer.
std::optional<QString> addressIn(const QString& text)
{
    static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    const QString candidate = text.trimmed();
    if (!ipv4.match(candidate).hasMatch() && !candidate.contains(QLatin1Char(':')))
        return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(candidate))
        return std::nullopt;
    return address.toString();
}

// The answer as a log line shows it: its start only.
QString excerpt(const QByteArray& answer)
{
    // A UTF-8 character takes at most 4 bytes, so 800 bytes are enough for 200 characters and a
    // long answer need not be decoded whole.
    QString text = QString::fromUtf8(answer.left(kLoggedAnswerChars * 4));
    if (text.size() > kLoggedAnswerChars || answer.size() > kLoggedAnswerChars * 4)
        text = text.left(kLoggedAnswerChars) + QStringLiteral(" ...");
    return text;
}

QUrl endpointSetting(const TextKey& key)
{
    return QUrl(readSetting(key).trimmed());
}
}  // namespace

PublicAddressLookup::PublicAddressLookup(QObject* parent) : QObject(parent) {}

// abortReply() disconnects first, so no slot of this object runs during destruction.
PublicAddressLookup::~PublicAddressLookup() { abortReply(); }

bool PublicAddressLookup::init()
{
    try {
        // A repeated call keeps the existing manager.
        if (m_manager == nullptr)
            m_manager = new QNetworkAccessManager(this);
        return true;
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("PublicIPAds: can't Initialize"), Error::fromException(e));
        return false;
    }
}

QUrl PublicAddressLookup::primaryEndpoint()
{
    return endpointSetting(NetworkKeys::PublicIPLookup1);
}

QUrl PublicAddressLookup::fallbackEndpoint()
{
    return endpointSetting(NetworkKeys::PublicIPLookup2);
}

std::optional<QString> PublicAddressLookup::parsePrimaryAnswer(const QByteArray& answer)
{
    static const QString marker = QStringLiteral("Current IP Address: ");
    const QString text = QString::fromUtf8(answer);
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    QString rest = text.mid(at + marker.size());
    // Without a closing tag the rest of the page is tried, and addressIn() refuses it unless it is
    // just an address.
    const qsizetype end = rest.indexOf(QStringLiteral("</"));
    if (end >= 0)
        rest.truncate(end);
    return addressIn(rest);
}

std::optional<QString> PublicAddressLookup::parseFallbackAnswer(const QByteArray& answer)
{
    static const QString prefix = QStringLiteral("IP address ");
    QString text = QString::fromUtf8(answer);
    // Removes the prefix however often it is repeated. After that a leading line break leaves an
    // empty first line, hence no address.
    while (text.startsWith(prefix))
        text.remove(0, prefix.size());
    // The first line; a bare LF ends it too, as plain-text services answer.
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (end >= 0)
        text.truncate(end);
    return addressIn(text);
}

void PublicAddressLookup::start()
{
    // m_endpoint is tested too, because between a refused URL and its queued next step a lookup is
    // under way without a reply.
    if (isRunning() || m_endpoint != 0)
        return;
    if (m_manager == nullptr) {
        m_endpoint = -1;  // busy until the queued answer is out
        // Queued, so that finished() is not emitted from within start().
        QMetaObject::invokeMethod(this, [this] { finish(QStringLiteral("?")); }, Qt::QueuedConnection);
        return;
    }
    ask(1);
}

void PublicAddressLookup::ask(int endpoint)
{
    m_endpoint = endpoint;
    m_url = endpoint == 1 ? primaryEndpoint() : fallbackEndpoint();
    // Both are reset for each service, or the second answer would be appended to the first.
    m_answer.clear();
    m_tooLong = false;
    const QString scheme = m_url.scheme().toLower();
    if (!m_url.isValid() || m_url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        reportFailure(QStringLiteral("Can't GetPublicIPAds from ") + m_url.toString(),
                      Error{0, QStringLiteral("not an http or https address"), QStringLiteral("QUrl")});
        // Reported once; the next step runs from the event loop like a reply.
        QMetaObject::invokeMethod(
            this, [this, endpoint] {
                // A cancel() in the meantime has set m_endpoint to 0 and emitted finished(), so
                // this step must not go on.
                if (m_endpoint != endpoint)
                    return;
                if (endpoint == 1)
                    ask(2);
                else
                    finish(QStringLiteral("?"));
            },
            Qt::QueuedConnection);
        return;
    }
    emit progress(endpoint, m_url.host());
    QNetworkRequest request(m_url);
    // When the time is up the reply is aborted and reaches onReplyFinished() as
    // OperationCanceledError.
    request.setTransferTimeout(RequestTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("TALU"));
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &PublicAddressLookup::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &PublicAddressLookup::onReplyFinished);
}

void PublicAddressLookup::onReadyRead()
{
    if (m_reply == nullptr || m_tooLong)
        return;
    // Reads at most one byte beyond the limit: with 10 bytes left to it, up to 11 are read. That
    // is enough to see that the answer is too long without storing the rest.
    m_answer += m_reply->read(MaxAnswerBytes + 1 - m_answer.size());
    if (m_answer.size() > MaxAnswerBytes) {
        // Set before abort(), which emits the reply's finished() and so can run onReplyFinished()
        // within this call.
        m_tooLong = true;
        m_reply->abort();
    }
}

void PublicAddressLookup::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    if (reply == nullptr)
        return;
    // Cleared before the outcome is handled, since ask(2) below stores the next reply here. The
    // old one is deleted later because this slot runs from its own signal.
    m_reply = nullptr;
    reply->deleteLater();
    // Picks up bytes that readyRead did not deliver; an aborted reply is closed and can't be read.
    if (!m_tooLong && reply->isOpen()) {
        m_answer += reply->read(MaxAnswerBytes + 1 - m_answer.size());
        m_tooLong = m_answer.size() > MaxAnswerBytes;
    }

    const QString failure = QStringLiteral("Can't GetPublicIPAds from ") + m_url.toString();
    std::optional<QString> address;
    // Tested before the reply's error: the abort for an overlong answer also gives
    // OperationCanceledError and would be logged as a time-out.
    if (m_tooLong) {
        reportFailure(failure, Error{0, QStringLiteral("the answer is longer than %1 bytes").arg(MaxAnswerBytes),
                                     QStringLiteral("QNetworkReply")});
    } else if (reply->error() != QNetworkReply::NoError) {
        // A cancelled lookup never gets here: the transfer time-out cancels too.
        const QString why = reply->error() == QNetworkReply::OperationCanceledError
                                ? QStringLiteral("no answer within %1 seconds").arg(RequestTimeoutMs / 1000)
                                : reply->errorString();
        reportFailure(failure, Error{reply->error(), why, QStringLiteral("QNetworkReply")});
    } else if (m_endpoint == 1) {
        if (m_answer.isEmpty())
            reportError(QStringLiteral("No response from DynDNS"));
        else if (!(address = parsePrimaryAnswer(m_answer)))
            reportError(QStringLiteral("Unexpected response from DynDNS: ") + excerpt(m_answer));
    } else {
        if (m_answer.isEmpty()) {
            reportError(QStringLiteral("No response from ") + m_url.host());
        } else if (!(address = parseFallbackAnswer(m_answer))) {
            reportFailure(failure, Error{0, QStringLiteral("the answer holds no IP address: ") + excerpt(m_answer),
                                         QStringLiteral("TALU")});
        }
    }

    // The address is still unset after each failure above, so the first service's failure leads to
    // the second, and the second's ends the lookup.
    if (address)
        finish(*address);
    else if (m_endpoint == 1)
        ask(2);
    else
        finish(QStringLiteral("?"));
}

// Emits finished() with "?" before it returns; does nothing when idle.
void PublicAddressLookup::cancel()
{
    if (m_endpoint == 0)
        return;
    abortReply();
    finish(QStringLiteral("?"));
}

void PublicAddressLookup::finish(const QString& address)
{
    // Idle before the signal goes out, so a slot connected to finished() can call start() again.
    m_endpoint = 0;
    emit finished(address);
}

void PublicAddressLookup::abortReply()
{
    if (m_reply == nullptr)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Disconnected before abort(), whose finished() signal would otherwise be taken for a failed
    // answer.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

// Blocks the caller while events are still processed, so other slots can run meanwhile. Gives "?"
// at once without a manager or while another lookup runs.
QString PublicAddressLookup::lookUp()
{
    QString result = QStringLiteral("?");
    if (m_manager == nullptr || m_endpoint != 0)
        return result;
    QEventLoop loop;
    bool done = false;
    const auto connection = connect(this, &PublicAddressLookup::finished, &loop, [&](const QString& address) {
        result = address;
        done = true;
        loop.quit();
    });
    start();
    // If the result came during start(), quit() had no loop to end, and exec() would then wait for
    // a signal already gone.
    if (!done)
        loop.exec();
    disconnect(connection);
    return result;
}
