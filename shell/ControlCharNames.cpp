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

namespace {
void appendNamed(QByteArray& out, const char* name)
{
    out += '<';
    out += name;
    out += '>';
}

// Two bytes of UTF-8 for a code of 128 to 255.
void appendLatin1Utf8(QByteArray& out, char16_t code)
{
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
}
}  // namespace

void appendControlCharNamesUtf8(QByteArray& out, QStringView text)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const char16_t* const chars = text.utf16();
    const qsizetype count = text.size();
    qsizetype i = 0;
    while (i < count) {
        // A run of plain characters is copied byte for byte.
        qsizetype end = i;
        while (end < count && chars[end] >= 32 && chars[end] < 128)
            ++end;
        if (end > i) {
            const qsizetype at = out.size();
            out.resize(at + (end - i));
            char* target = out.data() + at;
            for (qsizetype k = i; k < end; ++k)
                *target++ = char(chars[k]);
            i = end;
            continue;
        }
        const char16_t code = chars[i];
        if (code < 32) {
            appendNamed(out, kControlNames[code]);
        } else if (isPlainLatin1Letter(code)) {
            appendLatin1Utf8(out, code);
        } else if (code == 248) {
            appendLatin1Utf8(out, 176);
        } else if (code < 256) {
            const char hex[] = {'<', '0', 'x', hexDigits[code >> 4], hexDigits[code & 15], '>'};
            out.append(hex, sizeof hex);
        } else {
            // Beyond the single-byte range: the characters as they are, pairs
            // of surrogates and all, encoded as the text's own UTF-8 form.
            while (end < count && chars[end] >= 256)
                ++end;
            out += text.sliced(i, end - i).toUtf8();
            i = end;
            continue;
        }
        ++i;
    }
}
