#include "shell/ControlCharNames.h"

#include <array>

namespace {
constexpr std::array<const char*, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

bool isPlainLatin1Letter(ushort code)
{
    switch (code) {
    case 176: case 196: case 214: case 220: case 223: case 228: case 246: case 252:
        return true;
    default:
        return false;
    }
}
}  // namespace

QString controlCharNames(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const ushort code = ch.unicode();
        if (code < 32) {
            out += QLatin1Char('<') + QLatin1String(kControlNames[code]) + QLatin1Char('>');
        } else if (code < 128 || isPlainLatin1Letter(code)) {
            out += ch;
        } else if (code == 248) {
            out += QChar(176);  // the degree sign, not the letter o with stroke
        } else if (code < 256) {
            out += QStringLiteral("<0x") + QString::number(code, 16).toUpper() + QLatin1Char('>');
        } else {
            // Beyond the single-byte range there is no code-page name; keep the
            // character so the text stays readable.
            out += ch;
        }
    }
    return out;
}
