#pragma once

#include "shell/Result.h"

#include <QChar>
#include <QString>

// Lists are texts with a one-character terminator after every item.

// Text before the first separator, removed from the list together with the
// separator; without a separator the whole list, which becomes empty.
QString cutToken(QString& list, QChar separator);
// cutToken with TAB, cut to the maximum length.
QString takeField(QString& text, int maxLength);
// cutToken, then the leading numeric value rounded to a 16-bit integer
// (empty gives 0). Outside 16 bits: the Error 6 "Overflow".
Result<qint16> cutIntToken(QString& list, QChar separator);
void addToList(QString& list, const QString& item, QChar separator);

// The leading numeric part of a text (blanks, sign, digits, decimals,
// exponent) as a number; 0 when there is none.
double leadingNumber(const QString& text);
// Rounded half to even; false when the result does not fit 16 bits.
bool toInt16(double value, qint16* result);
