#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

#include <array>
#include <compare>

// A LastUpdate as a value: the local wall-clock date and time of a
// "YYYY-MM-DD hh:mm:ss" text, its fields packed into one number so that
// values compare as their texts do (chronologically). Reading a text and
// writing it back gives the same 19 characters. A text of any other form has
// no value; the default value is none.
class LastUpdateTime {
public:
    static constexpr int TextLength = 19;

    LastUpdateTime() = default;
    // No value unless the text has exactly that form (ASCII digits) and names
    // a real day and time of day.
    static LastUpdateTime fromText(QStringView text);

    bool isValid() const { return m_packed != 0; }

    int year() const { return field(YearShift, 14); }
    int month() const { return field(MonthShift, 4); }
    int day() const { return field(DayShift, 5); }
    int hour() const { return field(HourShift, 5); }
    int minute() const { return field(MinuteShift, 6); }
    int second() const { return field(0, 6); }
    // The same minute at second 0.
    LastUpdateTime minuteStart() const { return fromPacked(m_packed & ~((quint64(1) << MinuteShift) - 1)); }
    QDate date() const { return isValid() ? QDate(year(), month(), day()) : QDate(); }
    QTime time() const { return isValid() ? QTime(hour(), minute(), second()) : QTime(); }

    // The 19 characters; an empty text when there is no value.
    QString text() const;
    // The same characters without a string, for comparisons.
    std::array<char16_t, TextLength> characters() const;

    // A number in the order of the texts (0 for no value) and back.
    quint64 packed() const { return m_packed; }
    static LastUpdateTime fromPacked(quint64 packed)
    {
        LastUpdateTime t;
        t.m_packed = packed;
        return t;
    }
    friend auto operator<=>(LastUpdateTime a, LastUpdateTime b) = default;

private:
    static constexpr int MinuteShift = 6;
    static constexpr int HourShift = 12;
    static constexpr int DayShift = 17;
    static constexpr int MonthShift = 22;
    static constexpr int YearShift = 26;

    int field(int shift, int bits) const { return static_cast<int>((m_packed >> shift) & ((quint64(1) << bits) - 1)); }

    quint64 m_packed = 0;  // 0: no value (years start at 1)
};
