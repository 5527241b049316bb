#include "shell/IniText.h"

#include <QStringDecoder>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

void appendKey(QByteArray& out, QStringView key)
{
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                   || c == u'-' || c == u'.') {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHexDigits[c / 16];
            out += kHexDigits[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(c >> shift) & 0xF];
        }
    }
}

void appendHexEscape(QByteArray& out, char16_t c)
{
    out += "\\x";
    out += QByteArray::number(c, 16);
}

// A value as one quoted text: control characters as \x escapes (and a hex
// digit right after one escaped too, as it would extend the escape), quotes
// and backslashes escaped, everything else UTF-8. A leading "@" is doubled,
// as it would mark a typed value.
void appendValue(QByteArray& out, const QString& text)
{
    out += '"';
    if (text.startsWith(QLatin1Char('@')))
        out += '@';
    bool afterEscape = false;
    qsizetype plainStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > plainStart)
            out += QStringView(text).mid(plainStart, end - plainStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool escape = c < 0x20 || c == u'"' || c == u'\\' || (afterEscape && isHexDigit(c));
        if (!escape) {
            afterEscape = false;
            continue;
        }
        flush(i);
        plainStart = i + 1;
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
            afterEscape = false;
        } else {
            appendHexEscape(out, c);
            afterEscape = true;
        }
    }
    flush(text.size());
    out += '"';
}

}  // namespace

namespace IniText {

QByteArray encode(const QMap<QString, QString>& values)
{
    // Sections in the order of their first key; the general group first.
    QMap<QString, QList<QPair<QString, const QString*>>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        sections[section].append({key, &it.value()});
    }
    QByteArray out;
    bool first = true;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!first)
            out += '\n';
        first = false;
        if (it.key().isEmpty()) {
            out += "[General]\n";
        } else {
            QByteArray name;
            appendKey(name, it.key());
            // "[General]" is the general group; a section of that name is marked.
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                name.prepend('%');
            out += '[' + name + "]\n";
        }
        for (const auto& [key, value] : it.value()) {
            appendKey(out, key);
            out += '=';
            appendValue(out, *value);
            out += '\n';
        }
    }
    return out;
}

Soundness check(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return Soundness::Binary;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Soundness::Binary;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[') ? trimmed.endsWith(u']') : trimmed.contains(u'='))
            continue;
        return Soundness::BadLines;
    }
    return Soundness::Sound;
}

}  // namespace IniText
