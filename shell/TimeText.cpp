#include "shell/TimeText.h"

#include <cstring>
#include <ctime>
#include <optional>

namespace {
std::optional<RegionalPattern> g_regional;

const RegionalPattern& regional()
{
    if (!g_regional)
        g_regional = deriveRegionalPattern(renderRegional(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))));
    return *g_regional;
}

QString twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }
}  // namespace

namespace {
QString renderWithLocale(const QDateTime& when, const char* format)
{
    std::tm tm{};
    const QDate date = when.date();
    const QTime time = when.time();
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    tm.tm_hour = time.hour();
    tm.tm_min = time.minute();
    tm.tm_sec = time.second();
    // Qt counts Monday as 1 up to Sunday as 7, while tm wants Sunday as 0; the remainder turns 7
    // into 0 and leaves the other days alone.
    tm.tm_wday = date.dayOfWeek() % 7;
    tm.tm_yday = date.dayOfYear() - 1;
    tm.tm_isdst = -1;
    char buffer[128];
    // strftime returns 0 when the text does not fit the buffer, which then gives an empty string.
    const size_t length = std::strftime(buffer, sizeof buffer, format, &tm);
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length));
}
}  // namespace

QString renderRegional(const QDateTime& when) { return renderWithLocale(when, "%x %X"); }

RegionalPattern deriveRegionalPattern(const QString& renderedSample)
{
    RegionalPattern result;
    // Order of the parts from the numbers in the order they appear.
    for (qsizetype i = 0; i < renderedSample.size();) {
        if (!renderedSample.at(i).isDigit()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < renderedSample.size() && renderedSample.at(end).isDigit())
            ++end;
        const int number = renderedSample.mid(i, end - i).toInt();
        switch (number) {
        case 1: case 2001: result.dateOrder += QLatin1Char('Y'); break;
        case 2: result.dateOrder += QLatin1Char('M'); break;
        case 3: result.dateOrder += QLatin1Char('D'); break;
        case 4: result.timeOrder += QLatin1Char('H'); break;
        case 5: result.timeOrder += QLatin1Char('M'); break;
        case 6: result.timeOrder += QLatin1Char('S'); break;
        default: break;
        }
        i = end;
    }
    static const char* const replacements[][2] = {
        {"2001", "YYYY"}, {"01", "YY"}, {"1", "Y"}, {"02", "MM"}, {"2", "M"},
        {"03", "DD"},     {"3", "D"},   {"04", "hh"}, {"4", "h"},  {"05", "mm"},
        {"5", "m"},       {"06", "ss"}, {"6", "s"}};
    QString pattern = renderedSample;
    for (const auto& pair : replacements)
        pattern.replace(QLatin1String(pair[0]), QLatin1String(pair[1]));
    result.pattern = pattern;
    return result;
}

QString formatWithPattern(const QDateTime& when, const QString& patternIn)
{
    QString pattern = patternIn;
    if (pattern.endsWith(QLatin1String("AM")))
        pattern += QLatin1String("PM");
    const bool twelveHour = pattern.contains(QLatin1String("AMPM"));
    const QDate date = when.date();
    const QTime time = when.time();
    int hour = time.hour();
    if (twelveHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(i);
        auto take = [&](const char* token) {
            if (rest.startsWith(QLatin1String(token))) {
                i += qsizetype(std::strlen(token));
                return true;
            }
            return false;
        };
        if (take("AMPM")) out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        else if (take("YYYY")) out += QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
        else if (take("YY")) out += twoDigits(date.year() % 100);
        else if (take("MM")) out += twoDigits(date.month());
        else if (take("M")) out += QString::number(date.month());
        else if (take("DD")) out += twoDigits(date.day());
        else if (take("D")) out += QString::number(date.day());
        else if (take("hh")) out += twoDigits(hour);
        else if (take("h")) out += QString::number(hour);
        else if (take("mm")) out += twoDigits(time.minute());
        else if (take("m")) out += QString::number(time.minute());
        else if (take("ss")) out += twoDigits(time.second());
        else if (take("s")) out += QString::number(time.second());
        else out += pattern.at(i++);
    }
    return out;
}

QString regionalDateTimePattern() { return regional().pattern; }
QString regionalDateOrder() { return regional().dateOrder; }
QString regionalTimeOrder() { return regional().timeOrder; }

QString nowText(bool isoForm)
{
    const QDateTime now = QDateTime::currentDateTime();
    return formatWithPattern(now, isoForm ? QString::fromLatin1(IsoDateTimePattern) : regionalDateTimePattern());
}

QString timeStampOf(const QDateTime& when, bool withDate, bool withMilliseconds)
{
    // Every log line takes a stamp, and thousands of lines a second share
    // theirs but for the milliseconds: the regional text is made once a second.
    struct Rendered {
        qint64 day = 0;
        int second = -1;
        bool withDate = false;
        QString text;
    };
    thread_local Rendered last;
    const qint64 day = when.date().toJulianDay();
    const int second = when.time().msecsSinceStartOfDay() / 1000;
    if (last.day != day || last.second != second || last.withDate != withDate) {
        last.text = withDate ? renderRegional(when) : renderWithLocale(when, "%X");
        last.day = day;
        last.second = second;
        last.withDate = withDate;
    }
    QString text = last.text;
    if (withMilliseconds)
        text += QLatin1Char('.') + QString::number(when.time().msec()).rightJustified(3, QLatin1Char('0'));
    return text;
}

QString timeStamp(bool withDate, bool withMilliseconds)
{
    return timeStampOf(QDateTime::currentDateTime(), withDate, withMilliseconds);
}

QDateTime parseWithPattern(const QString& text, const QString& patternIn)
{
    QString pattern = patternIn;
    if (pattern.endsWith(QLatin1String("AM")))
        pattern += QLatin1String("PM");
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    int meridiem = -1;  // 0 AM, 1 PM
    qsizetype t = 0;
    auto readNumber = [&](int maxDigits, int* out) {
        qsizetype end = t;
        while (end < text.size() && end - t < maxDigits && text.at(end).isDigit() && text.at(end).unicode() < 128)
            ++end;
        if (end == t)
            return false;
        *out = text.mid(t, end - t).toInt();
        t = end;
        return true;
    };
    for (qsizetype p = 0; p < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(p);
        auto token = [&](const char* name) {
            if (!rest.startsWith(QLatin1String(name)))
                return false;
            p += qsizetype(std::strlen(name));
            return true;
        };
        bool ok = true;
        if (token("AMPM")) {
            const QString word = text.mid(t, 2).toUpper();
            ok = word == QLatin1String("AM") || word == QLatin1String("PM");
            meridiem = word == QLatin1String("PM") ? 1 : 0;
            t += 2;
        } else if (token("YYYY")) ok = readNumber(4, &year);
        else if (token("YY")) { ok = readNumber(2, &year); year += 2000; }
        else if (token("MM") || token("M")) ok = readNumber(2, &month);
        else if (token("DD") || token("D")) ok = readNumber(2, &day);
        else if (token("hh") || token("h")) ok = readNumber(2, &hour);
        else if (token("mm") || token("m")) ok = readNumber(2, &minute);
        else if (token("ss") || token("s")) ok = readNumber(2, &second);
        else {
            ok = t < text.size() && text.at(t) == pattern.at(p);
            ++p;
            ++t;
        }
        if (!ok)
            return {};
    }
    if (meridiem >= 0)
        hour = hour % 12 + (meridiem == 1 ? 12 : 0);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QDateTime parseRegional(const QString& text) { return parseWithPattern(text.trimmed(), regionalDateTimePattern()); }
