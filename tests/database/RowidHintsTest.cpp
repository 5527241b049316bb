#include "register/db/RowidHints.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Serial numbers of up to nine ASCII characters are held, each apart from
// every other (also one that is another's beginning); any other serial
// number or a rowid beyond 32 bits is never held, so it takes the ordinary
// store.
TEST(RowidHintsTest, HoldsWhatPacksAndNothingElse)
{
    struct Case {
        QString serial;
        qint64 rowid;
        bool held;
    };
    const Case cases[] = {
        {QStringLiteral("12345678"), 7, true},
        {QStringLiteral("123456789"), 8, true},
        {QStringLiteral("1234567"), 9, true},
        {QStringLiteral("a\x01\x7f"), 10, true},
        {QStringLiteral("1234567890"), 11, false},
        {QString(), 12, false},
        {QStringLiteral("12\u00e4"), 13, false},
        {QStringLiteral("12") + QChar(0) + QStringLiteral("3"), 14, false},
        {QStringLiteral("55555555"), 0x100000000LL, false},
        {QStringLiteral("66666666"), -1, false},
    };
    RowidHints hints;
    for (const Case& c : cases)
        hints.remember(c.serial, c.rowid);
    for (const Case& c : cases)
        EXPECT_EQ(hints.find(c.serial), c.held ? c.rowid : 0) << c.serial.toStdString();
    EXPECT_EQ(hints.find(QStringLiteral("12345")), 0);

    // The bytes SQLite returns give the same hint.
    hints.remember(std::string_view("12345678"), 70);
    EXPECT_EQ(hints.find(QStringLiteral("12345678")), 70);
    EXPECT_EQ(hints.find(QStringLiteral("123456789")), 8);
}

// Growing past what was reserved keeps every hint; a changed one replaces
// the old.
TEST(RowidHintsTest, KeepsEveryHintWhileGrowing)
{
    RowidHints hints;
    hints.reserve(100);
    for (int i = 1; i <= 50000; ++i)
        hints.remember(QString::number(i).rightJustified(8, QLatin1Char('0')), i);
    hints.remember(QStringLiteral("00000042"), 4242);
    EXPECT_EQ(hints.size(), 50000u);
    int wrong = 0;
    for (int i = 1; i <= 50000; ++i)
        wrong += hints.find(QString::number(i).rightJustified(8, QLatin1Char('0'))) != (i == 42 ? 4242 : i);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(hints.find(QStringLiteral("00050001")), 0);
}

}  // namespace
