#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;


// The public address under which devices reach this machine, asked of two
// web endpoints ("Network"/"PublicIPLookup1" and "PublicIPLookup2"): the
// primary echoes "Current IP Address: " and the address, the fallback answers
// the address on its first line. The lookup runs in the event loop, so a
// window stays usable meanwhile; it can be cancelled.
class PublicAddressLookup final : public QObject {
    Q_OBJECT
public:
    static constexpr int RequestTimeoutMs = 5000;
    // Larger answers are no address echo; reading stops there.
    static constexpr qint64 MaxAnswerBytes = 64 * 1024;

    explicit PublicAddressLookup(QObject* parent = nullptr);
    ~PublicAddressLookup() override;

    // Creates the transfer manager; without it every lookup gives "?".
    bool init();

    // Starts a lookup of both endpoints as stored; finished() follows.
    void start();
    // Ends a running lookup: finished("?") follows at once.
    void cancel();
    bool isRunning() const { return m_reply != nullptr; }

    // Waits for a whole lookup in a local event loop: for callers without a window.
    QString lookUp();

    static QUrl primaryEndpoint();
    static QUrl fallbackEndpoint();

    // The address in an answer of the primary or the fallback endpoint;
    // nothing when the answer holds no IP address where it should.
    static std::optional<QString> parsePrimaryAnswer(const QByteArray& answer);
    static std::optional<QString> parseFallbackAnswer(const QByteArray& answer);

signals:
    // Which endpoint is being asked (1 primary, 2 fallback) and its host.
    void progress(int endpoint, const QString& host);
    // The address, or "?" when neither endpoint gave one.
    void finished(const QString& address);

private:
    void ask(int endpoint);
    void onReadyRead();
    void onReplyFinished();
    void finish(const QString& address);
    void abortReply();

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    int m_endpoint = 0;
    QUrl m_url;
    QByteArray m_answer;
    bool m_tooLong = false;
};
