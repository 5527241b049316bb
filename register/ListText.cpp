/*
 * Takes separated texts apart from the front. FieldReader shortens its view with every field read,
 * so fields must be taken in their order. For a number, takeInt16() passes the field through
 * leadingNumber() and then toInt16(), which alone decides about the range.
 */
#include "register/ListText.h"

#include <cmath>
#include <utility>

QStringView FieldReader::next(QChar separator)
{
    const qsizetype pos = m_rest.indexOf(separator);
    // The last field takes the whole rest and leaves a null view, so further calls return empty
    // fields.
    if (pos < 0)
        return std::exchange(m_rest, QStringView());
    const QStringView field = m_rest.left(pos);
    m_rest = m_rest.mid(pos + 1);
    return field;
}

Result<qint16> FieldReader::takeInt16()
{
    qint16 value = 0;
    if (!toInt16(leadingNumber(next()), &value))
        return Error{6, QStringLiteral("Overflow"), QStringLiteral("CutIntToken")};
    return value;
}

double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Past the end this gives code 0, which matches no test below, so the loops need no bounds
    // check of their own.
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
        // An exponent counts only with a digit after it: "12e" is 12, while "1d3" is converted as
        // "1e3", 1000.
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
    // Written as a negation so that NaN fails too. 2.5 rounds to 2 and fits; 32767.5 rounds to
    // 32768 and is refused.
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
        *result = 0;
        return false;
    }
    *result = static_cast<qint16>(rounded);
    return true;
}
