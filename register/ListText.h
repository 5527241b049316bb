#pragma once

#include <QChar>
#include <QString>

// Lists are texts with a one-character terminator after every item.

// Text before the first separator, removed from the list together with the
// separator; without a separator the whole list, which becomes empty.
QString CutToken(QString& list, QChar separator);
// CutToken with TAB, cut to the maximum length.
QString TakeField(QString& text, int maxLength);
// CutToken, then the leading numeric value rounded to a 16-bit integer
// (empty gives 0). Outside 16 bits: 0, *ok false and the pending error set.
qint16 CutIntToken(QString& list, QChar separator, bool* ok = nullptr);
void AddToList(QString& list, const QString& item, QChar separator);

// The leading numeric part of a text (blanks, sign, digits, decimals,
// exponent) as a number; 0 when there is none.
double LeadingNumber(const QString& text);
// Rounded half to even; false when the result does not fit 16 bits.
bool ToInt16(double value, qint16* result);
