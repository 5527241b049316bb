#pragma once

#include "shell/Result.h"

#include <QString>
#include <QStringView>

// Lists are texts with a one-character terminator after every item; a
// report's fields are separated by TAB.

// Reads fields from the front of a text without copying it. A field that is
// missing (the text ended) reads as empty.
class FieldReader {
public:
    explicit FieldReader(QStringView text) : m_rest(text) {}

    // The text before the next separator; without one the whole rest, after
    // which the reader is at its end.
    QStringView next(QChar separator = u'\t');
    // The next field, cut to the maximum length.
    QString take(int maxLength) { return next().left(maxLength).toString(); }
    // The next field's leading numeric value rounded to a 16-bit integer
    // (empty gives 0). Outside 16 bits: the Error 6 "Overflow".
    Result<qint16> takeInt16();

    // Whether any text is left after the fields read so far.
    bool atEnd() const { return m_rest.isEmpty(); }

private:
    QStringView m_rest;
};

// The leading numeric part of a text (blanks, sign, digits, decimals,
// exponent) as a number; 0 when there is none.
double leadingNumber(QStringView text);
// Rounded half to even; false when the result does not fit 16 bits.
bool toInt16(double value, qint16* result);
