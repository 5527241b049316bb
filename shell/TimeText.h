#pragma once

#include <QDateTime>
#include <QString>

// Current local time in the user's regional form (short date, a blank, long
// time), with "." and three millisecond digits on request.
QString timeStamp(bool withDate, bool withMilliseconds);
QString timeStampOf(const QDateTime& when, bool withDate, bool withMilliseconds);

// "YYYY-MM-DD hh:mm:ss" in ISO form, else the regional pattern.
QString nowText(bool isoForm);
QString formatWithPattern(const QDateTime& when, const QString& pattern);

// Reads a text written with formatWithPattern (or the regional rendering)
// back; invalid when it does not fit the pattern.
QDateTime parseWithPattern(const QString& text, const QString& pattern);
// A date-time text in the regional form back to a date-time.
QDateTime parseRegional(const QString& text);

inline constexpr const char* IsoDateTimePattern = "YYYY-MM-DD hh:mm:ss";

// The regional pattern ("DD.MM.YYYY hh:mm:ss" with German settings) and the
// order of the date parts ("DMY") and time parts ("HMS"), found once.
QString regionalDateTimePattern();
QString regionalDateOrder();
QString regionalTimeOrder();

// Derives pattern and orders from a rendering of 2001-02-03 04:05:06.
struct RegionalPattern {
    QString pattern;
    QString dateOrder;
    QString timeOrder;
};
RegionalPattern deriveRegionalPattern(const QString& renderedSample);

// Renders with the C library's locale conversion ("%x %X" of LC_TIME).
QString renderRegional(const QDateTime& when);
