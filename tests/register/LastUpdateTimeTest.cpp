/*
 * Checks LastUpdateTime, a value that is read from text, ordered, packed and written back. The
 * first test fixes which texts are read at all; the second relies on that, sending fixed and
 * random times through fromText and comparing the results with Qt's own formatting and with the
 * order of the texts.
 */
#include "register/LastUpdateTime.h"

#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>

#include <random>

namespace {

TEST(LastUpdateTimeTest, OnlyTheExactFormOfARealDayAndTimeIsRead)
{
    const LastUpdateTime parts = LastUpdateTime::fromText(QStringLiteral("2026-03-09 07:05:59"));
    EXPECT_EQ(parts.date(), QDate(2026, 3, 9));
    EXPECT_EQ(parts.time(), QTime(7, 5, 59));
    EXPECT_TRUE(LastUpdateTime::fromText(QStringLiteral("2028-02-29 23:59:59")).isValid());

    for (const char* text : {"", "2026-03-09 07:05:5", "2026-03-09 07:05:590", "2026-03-09T07:05:59",
                             "2026/03/09 07:05:59", "2026-03-09 07.05.59", "2026-3-09 007:05:59", "2026-03-09 07:05:5x",
                             "+026-03-09 07:05:59", " 2026-03-09 07:05:5", "2026-02-29 12:00:00", "2026-13-01 12:00:00",
                             "2026-00-10 12:00:00", "2026-03-00 12:00:00", "0000-03-09 12:00:00", "2026-03-09 24:00:00",
                             "2026-03-09 12:60:00", "2026-03-09 12:00:60", "09.03.2026 12:00:00"}) {
        const LastUpdateTime bad = LastUpdateTime::fromText(QString::fromLatin1(text));
        EXPECT_FALSE(bad.isValid()) << text;
        EXPECT_FALSE(bad.date().isValid()) << text;
    }
    // Digits of other scripts are no digits here.
    EXPECT_FALSE(LastUpdateTime::fromText(QStringLiteral("2026-03-09 07:05:5") + QChar(0x0669)).isValid());
}

// The table keeps times as values: each must give back its exact text, and
// values must order as their texts.
TEST(LastUpdateTimeTest, ValuesGiveBackTheirTextsAndOrderAsThem)
{
    // The fixed seed gives the same times in each run, so a failure can be repeated.
    std::mt19937 random(21);
    QStringList texts{QStringLiteral("0001-01-01 00:00:00"), QStringLiteral("9999-12-31 23:59:59"),
                      QStringLiteral("2028-02-29 23:59:59")};
    for (int i = 0; i < 2000; ++i) {
        // 80000 days from 1900 reach into January 2119, so the range holds the leap year 2000 and
        // the year 2100, which is none.
        const QDate day = QDate(1900, 1, 1).addDays(static_cast<qint64>(random() % 80000));
        const QTime time = QTime(0, 0).addSecs(static_cast<int>(random() % 86400));
        texts << day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    }
    for (const QString& text : texts) {
        const LastUpdateTime t = LastUpdateTime::fromText(text);
        ASSERT_TRUE(t.isValid()) << text.toStdString();
        EXPECT_EQ(t.text(), text);
        // Formatting date() and time() through Qt catches a mistake that fromText and text() both
        // make and that would cancel out in the check above.
        EXPECT_EQ(QDateTime(t.date(), t.time()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), text);
    }
    for (qsizetype i = 1; i < texts.size(); ++i) {
        const LastUpdateTime a = LastUpdateTime::fromText(texts[i - 1]);
        const LastUpdateTime b = LastUpdateTime::fromText(texts[i]);
        // The texts have zero-padded fields of fixed width, largest unit first, so comparing them
        // as strings is comparing them in time. Random neighbours give pairs in both directions.
        EXPECT_EQ(a < b, texts[i - 1] < texts[i]);
        EXPECT_EQ(a == b, texts[i - 1] == texts[i]);
        EXPECT_EQ(LastUpdateTime::fromPacked(a.packed()), a);
    }
    EXPECT_EQ(LastUpdateTime::fromText(u"2026-03-09 07:05:59").minuteStart(), LastUpdateTime::fromText(u"2026-03-09 07:05:00"));
    EXPECT_FALSE(LastUpdateTime().isValid());
    EXPECT_EQ(LastUpdateTime().text(), QString());
    // An unset value sorts before year 1, so a row without a time comes before rows with one in
    // ascending order.
    EXPECT_LT(LastUpdateTime(), LastUpdateTime::fromText(texts[0]));
}

}  // namespace
