#include "register/ListText.h"

#include <cmath>

QString cutToken(QString& list, QChar separator)
{
    const qsizetype pos = list.indexOf(separator);
    if (pos < 0) {
        QString all = std::move(list);
        list = QString();
        // The rest of a long list may sit in a large buffer; a table cell
        // would keep all of it.
        if (all.capacity() > all.size() + 16)
            all.squeeze();
        return all;
    }
    QString token = list.left(pos);
    list.remove(0, pos + 1);
    return token;
}

QString takeField(QString& text, int maxLength)
{
    QString field = cutToken(text, QLatin1Char('\t'));
    if (field.size() > maxLength)
        return field.left(maxLength);  // a fresh, short buffer
    return field;
}

void addToList(QString& list, const QString& item, QChar separator)
{
    list += item;
    list += separator;
}

double leadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto at = [&text, n](qsizetype k) { return k < n ? text[k] : QChar(); };
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    while (at(i) == QLatin1Char(' ') || at(i) == QLatin1Char('\t'))
        ++i;
    QByteArray number;
    if (at(i) == QLatin1Char('+') || at(i) == QLatin1Char('-'))
        number += static_cast<char>(text[i++].unicode());
    bool anyDigit = false;
    while (isDigit(at(i))) {
        number += static_cast<char>(text[i++].unicode());
        anyDigit = true;
    }
    if (at(i) == QLatin1Char('.')) {
        number += '.';
        ++i;
        while (isDigit(at(i))) {
            number += static_cast<char>(text[i++].unicode());
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return 0.0;
    bool negativeExponent = false;
    const QChar e = at(i);
    if (e == QLatin1Char('e') || e == QLatin1Char('E') || e == QLatin1Char('d') || e == QLatin1Char('D')) {
        qsizetype k = i + 1;
        QByteArray exponent = "e";
        if (at(k) == QLatin1Char('+') || at(k) == QLatin1Char('-')) {
            negativeExponent = at(k) == QLatin1Char('-');
            exponent += static_cast<char>(text[k++].unicode());
        }
        if (isDigit(at(k))) {
            while (isDigit(at(k)))
                exponent += static_cast<char>(text[k++].unicode());
            number += exponent;
        }
    }
    // Locale-independent: the C library's parser follows LC_NUMERIC.
    bool converted = false;
    const double value = number.toDouble(&converted);
    if (!converted)  // out of the double range: tiny is 0, huge fails the range check
        return negativeExponent ? 0.0 : HUGE_VAL;
    return value;
}

bool toInt16(double value, qint16* result)
{
    const double rounded = std::nearbyint(value);  // default rounding: half to even
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
        *result = 0;
        return false;
    }
    *result = static_cast<qint16>(rounded);
    return true;
}

Result<qint16> cutIntToken(QString& list, QChar separator)
{
    qint16 value = 0;
    if (!toInt16(leadingNumber(cutToken(list, separator)), &value))
        return Error{6, QStringLiteral("Overflow"), QStringLiteral("CutIntToken")};
    return value;
}
