#pragma once

#include <QDateTime>
#include <QString>

// Current local time in the user's regional form (short date, a blank, long
// time), with "." and three millisecond digits on request.
QString TimeStamp(bool withDate, bool withMilliseconds);
QString TimeStampOf(const QDateTime& when, bool withDate, bool withMilliseconds);

// "YYYY-MM-DD hh:mm:ss" in ISO form, else the regional pattern.
QString NowText(bool isoForm);
QString FormatWithPattern(const QDateTime& when, const QString& pattern);

// Reads a text written with FormatWithPattern (or the regional rendering)
// back; invalid when it does not fit the pattern.
QDateTime ParseWithPattern(const QString& text, const QString& pattern);
// A date-time text in the regional form back to a date-time.
QDateTime ParseRegional(const QString& text);

inline constexpr const char* IsoDateTimePattern = "YYYY-MM-DD hh:mm:ss";

// The regional pattern ("DD.MM.YYYY hh:mm:ss" with German settings) and the
// order of the date parts ("DMY") and time parts ("HMS"), found once.
QString RegionalDateTimePattern();
QString RegionalDateOrder();
QString RegionalTimeOrder();

// Derives pattern and orders from a rendering of 2001-02-03 04:05:06.
struct RegionalPattern {
    QString pattern;
    QString dateOrder;
    QString timeOrder;
};
RegionalPattern DeriveRegionalPattern(const QString& renderedSample);

// Renders with the C library's locale conversion ("%x %X" of LC_TIME).
QString RenderRegional(const QDateTime& when);
