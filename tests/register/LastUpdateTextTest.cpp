/*
 * Checks that readLastUpdateText accepts the nineteen-character form of "2026-03-09 07:05:59" when
 * it names a real day and time, and that a near miss gives parts that are invalid as a whole and
 * in their date.
 */
#include "register/LastUpdateText.h"

#include <gtest/gtest.h>

namespace {

TEST(LastUpdateTextTest, OnlyTheExactFormOfARealDayAndTimeIsRead)
{
    const LastUpdateParts parts = readLastUpdateText(QStringLiteral("2026-03-09 07:05:59"));
    EXPECT_EQ(parts.date, QDate(2026, 3, 9));
    EXPECT_EQ(parts.time, QTime(7, 5, 59));
    EXPECT_TRUE(readLastUpdateText(QStringLiteral("2028-02-29 23:59:59")).isValid());

    // Several samples keep the right length, so counting characters is not enough: "2026-3-09
    // 007:05:59" moves one digit from month to hour, and "+026" or a leading blank would pass a
    // lenient number parser.
    for (const char* text : {"", "2026-03-09 07:05:5", "2026-03-09 07:05:590", "2026-03-09T07:05:59",
                             "2026/03/09 07:05:59", "2026-03-09 07.05.59", "2026-3-09 007:05:59", "2026-03-09 07:05:5x",
                             "+026-03-09 07:05:59", " 2026-03-09 07:05:5", "2026-02-29 12:00:00", "2026-13-01 12:00:00",
                             "2026-00-10 12:00:00", "2026-03-00 12:00:00", "0000-03-09 12:00:00", "2026-03-09 24:00:00",
                             "2026-03-09 12:60:00", "2026-03-09 12:00:60", "09.03.2026 12:00:00"}) {
        const LastUpdateParts bad = readLastUpdateText(QString::fromLatin1(text));
        EXPECT_FALSE(bad.isValid()) << text;
        EXPECT_FALSE(bad.date.isValid()) << text;
    }
    // Digits of other scripts are no digits here.
    EXPECT_FALSE(readLastUpdateText(QStringLiteral("2026-03-09 07:05:5") + QChar(0x0669)).isValid());
}

}  // namespace
