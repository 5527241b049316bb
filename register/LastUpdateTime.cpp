/*
 * Turns a LastUpdate text into one packed number and back. Reading checks the form, then the
 * digits, then the calendar, and packs only fields that passed, so 0 stays free to mean no value.
 * Writing unpacks the fields into a fixed array, which text() copies into a string.
 */
#include "register/LastUpdateTime.h"

namespace {

// The number of `count` ASCII digits from `first`, or -1.
int digits(QStringView text, int first, int count)
{
    int value = 0;
    for (int i = first; i < first + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

void putDigits(char16_t* out, int value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
}

}  // namespace

LastUpdateTime LastUpdateTime::fromText(QStringView text)
{
    // The length is tested first, so the indexing here and in digits() stays inside the text.
    if (text.size() != TextLength || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':')
        return {};
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // A -1 from digits() must stop here: shifted into the number it would overwrite the other
    // fields.
    if (year <= 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !QDate::isValid(year, month, day)
        || !QTime::isValid(hour, minute, second))
        return {};
    LastUpdateTime t;
    // The smaller the unit, the lower its bits: 10:05:07 gives 10 * 4096 + 5 * 64 + 7 = 41287
    // below the day.
    t.m_packed = quint64(year) << YearShift | quint64(month) << MonthShift | quint64(day) << DayShift
                 | quint64(hour) << HourShift | quint64(minute) << MinuteShift | quint64(second);
    return t;
}

std::array<char16_t, LastUpdateTime::TextLength> LastUpdateTime::characters() const
{
    std::array<char16_t, TextLength> out{};
    putDigits(&out[0], year(), 4);
    out[4] = u'-';
    putDigits(&out[5], month(), 2);
    out[7] = u'-';
    putDigits(&out[8], day(), 2);
    out[10] = u' ';
    putDigits(&out[11], hour(), 2);
    out[13] = u':';
    putDigits(&out[14], minute(), 2);
    out[16] = u':';
    putDigits(&out[17], second(), 2);
    return out;
}

QString LastUpdateTime::text() const
{
    if (!isValid())
        return {};
    const std::array<char16_t, TextLength> c = characters();
    return QString(reinterpret_cast<const QChar*>(c.data()), TextLength);
}
