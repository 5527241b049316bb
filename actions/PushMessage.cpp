#include "actions/PushMessage.h"

#include "actions/ActionKeys.h"
#include "link/TextEncoder.h"

namespace {

QString encodedValue(const QString& text)
{
    TextEncoder encoder;
    encoder.setMechanism(TextEncoder::MechanismFormText);
    QString plain = text;
    QString encoded = encoder.encode(plain);
    // The encoder keeps the form's separators; inside a value they are data.
    encoded.replace(QLatin1Char('&'), QStringLiteral("%26"));
    encoded.replace(QLatin1Char('='), QStringLiteral("%3D"));
    return encoded;
}

}  // namespace

QString utf8ByteText(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes)
        out += QChar(static_cast<char16_t>(static_cast<quint8>(b)));
    return out;
}

QByteArray pushMessageBody(const QString& token, const QString& recipient, const QString& title,
                           const QString& message, qint16 priority, const QString& device)
{
    QString body = QStringLiteral("token=") + encodedValue(token) + QStringLiteral("&priority=")
                   + QString::number(priority) + QStringLiteral("&user=") + encodedValue(recipient);
    if (!device.isEmpty())
        body += QStringLiteral("&device=") + encodedValue(device);
    body += QStringLiteral("&title=") + encodedValue(utf8ByteText(title)) + QStringLiteral("&message=")
            + encodedValue(utf8ByteText(message));
    return body.toLatin1();
}

QString pushMessageUrl()
{
    QString base = readSetting(ActionKeys::PushApiUrl);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/1/messages.xml");
}
