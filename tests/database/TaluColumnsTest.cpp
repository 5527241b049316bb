/*
 * Feeds date texts through normalizeDateTime and checks which are accepted and what the accepted
 * ones turn into, then does the same once with a QDateTime value.
 */
#include "register/db/TaluColumns.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TEST(normalizeDateTime, AcceptsTheProgramsFormAndIsoFormsOnly)
{
    struct Case {
        const char* text;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        {"2026-01-02 03:04:05", "2026-01-02 03:04:05"},
        {" 2026-01-02 03:04:05 ", "2026-01-02 03:04:05"},
        {"2026-01-02T03:04:05.000", "2026-01-02 03:04:05"},
        {"2026-01-02T03:04:05Z", "2026-01-02 03:04:05"},
        {"2026-01-02", "2026-01-02 00:00:00"},
        {"2026-03-29 02:30:00", "2026-03-29 02:30:00"},  // a daylight-saving gap in some zones
        {"2024-02-29 23:59:59", "2024-02-29 23:59:59"},
        {"2026-02-29 00:00:00", nullptr},
        {"2026-01-02 24:00:00", nullptr},
        {"02.01.2026 03:04:05", nullptr},
        {"2026-1-2 3:04:05", nullptr},
        {"yesterday", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The start value matches none of the expected texts, so an accepted case that never wrote
        // its result would fail the comparison below.
        QString text = QStringLiteral("unchanged");
        const bool ok = normalizeDateTime(QString::fromLatin1(c.text), &text);
        EXPECT_EQ(ok, c.expected != nullptr) << c.text;
        if (c.expected)
            EXPECT_EQ(text, QLatin1String(c.expected)) << c.text;
    }
    QString text;
    // A QDateTime at midnight must still come out with its time part, not as a bare date.
    ASSERT_TRUE(normalizeDateTime(QDateTime(QDate(2026, 5, 6), QTime(0, 0)), &text));
    EXPECT_EQ(text, QStringLiteral("2026-05-06 00:00:00"));
}

}  // namespace
