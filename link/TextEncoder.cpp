#include "link/TextEncoder.h"

#include "link/LinkText.h"

#include <QByteArray>

namespace {

QByteArray bytesOf(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 256)
            out.append(static_cast<char>(c.unicode()));
        else
            out.append(QString(c).toUtf8());
    }
    return out;
}

bool keptAsIs(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~' || c == '&' || c == '=';
}

QString percentEncode(const QByteArray& bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (keptAsIs(c)) {
            out += QLatin1Char(c);
        } else {
            const auto b = static_cast<quint8>(c);
            out += QLatin1Char('%');
            out += QLatin1Char(Digits[b >> 4]);
            out += QLatin1Char(Digits[b & 0xF]);
        }
    }
    return out;
}

// False for a "%" without two hexadecimal digits.
bool percentDecode(const QByteArray& text, QByteArray& out)
{
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.append(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

}  // namespace

TextEncoder::TextEncoder() = default;

QString TextEncoder::encode(QString& plain)
{
    const QByteArray bytes = bytesOf(plain);
    plain.clear();
    switch (m_mechanism) {
    case MechanismFormText:
        return percentEncode(bytes);
    case MechanismBase64:
        return QString::fromLatin1(bytes.toBase64());
    default:
        return {};
    }
}

QString TextEncoder::decode(QString& coded)
{
    const QByteArray bytes = bytesOf(coded);
    coded.clear();
    switch (m_mechanism) {
    case MechanismFormText: {
        QByteArray decoded;
        return percentDecode(bytes, decoded) ? QString::fromLatin1(decoded) : QString();
    }
    case MechanismBase64: {
        const auto result = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
        return result ? QString::fromLatin1(result.decoded) : QString();
    }
    default:
        return {};
    }
}
