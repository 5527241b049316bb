#pragma once

#include <QByteArrayView>
#include <QString>

// Uppercase hexadecimal of a 32-bit value (negative values as their 8-digit
// two's complement), left-padded with "0" to at least `width` digits.
QString hex32Text(qint32 value, int width);

// Value of one hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char c);

// Two uppercase hexadecimal digits of a byte.
QString hexByte(int code);

// hexByte of every byte followed by the separator; with wrap, CR LF after
// every 16th byte.
QString hexDump(QByteArrayView text, const QString& separator, bool wrap);

// Bytes of a rejected frame shown in its error line; a flood of long frames
// must not fill the disk with dumps.
inline constexpr qsizetype RejectedDumpBytes = 64;

// hexDump without separator and wrap of at most RejectedDumpBytes bytes; a
// longer text is followed by "... (" + its length + " bytes)".
QString rejectedHexDump(QByteArrayView text);
