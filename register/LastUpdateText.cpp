#include "register/LastUpdateText.h"

namespace {

// The number of `count` digits from `first`, or -1.
int digits(const QString& text, int first, int count)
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

}  // namespace

LastUpdateParts readLastUpdateText(const QString& text)
{
    if (text.size() != 19 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[10] != QLatin1Char(' ')
        || text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':'))
        return {};
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year <= 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    LastUpdateParts parts{QDate(year, month, day), QTime(hour, minute, second)};
    if (!parts.isValid())
        return {};
    return parts;
}
