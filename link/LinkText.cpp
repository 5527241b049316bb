/*
 * Turns bytes and 32-bit values into uppercase hexadecimal text and reads single digits back. The
 * byte functions look up both halves of a byte in one digit table, and the dump of rejected frames
 * is the plain dump with a length cap.
 */
#include "link/LinkText.h"

#include "shell/ErrorReport.h"

#include <exception>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

}  // namespace

QString hex32Text(qint32 value, int width)
{
    try {
        // Unsigned, so that -1 gives FFFFFFFF and not a minus sign. Longer values are never cut:
        // 0x12345 with width 4 stays 12345.
        QString digits = QString::number(static_cast<quint32>(value), 16).toUpper();
        if (digits.size() < width)
            digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
        return digits;
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Can't ConvertLongToHex"), Error::fromException(e));
        return {};
    }
}

QString hexByte(int code)
{
    const int byte = code & 0xFF;
    const QChar digits[2] = {QLatin1Char(HexDigits[byte >> 4]), QLatin1Char(HexDigits[byte & 0xF])};
    return QString(digits, 2);
}

QString hexDump(QByteArrayView text, const QString& separator, bool wrap)
{
    QString out;
    out.reserve(text.size() * (2 + separator.size()) + (wrap ? text.size() / 8 : 0));
    qsizetype count = 0;
    for (const char c : text) {
        // char may be signed; uncast, 0xF0 would be negative and index before the table.
        const auto byte = static_cast<quint8>(c);
        out += QLatin1Char(HexDigits[byte >> 4]);
        out += QLatin1Char(HexDigits[byte & 0xF]);
        out += separator;
        // 32 bytes get a line end after the 16th and the 32nd, so a full last row ends in one too.
        if (wrap && ++count % 16 == 0)
            out += QLatin1String("\r\n");
    }
    return out;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QString rejectedHexDump(QByteArrayView text)
{
    if (text.size() <= RejectedDumpBytes)
        return hexDump(text, {}, false);
    return hexDump(text.first(RejectedDumpBytes), {}, false) + QStringLiteral("... (")
           + QString::number(text.size()) + QStringLiteral(" bytes)");
}
