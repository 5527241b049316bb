/*
 * Drives the balloon limit with a settable clock and checks when a report is shown at once, when
 * it is held back and how held ones are counted. offer() is called as a report comes in and gives
 * the text to show or nothing; takeDue() is asked later with the latest line and gives a text once
 * 60 s have passed since the last balloon. Both work on the same held count and start time, so the
 * order of calls and clock steps decides the outcome.
 */
#include "app/BalloonLimit.h"
#include "shell/Language.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

class BalloonLimitTest : public testing::Test {
protected:
    void SetUp() override { setCurrentLanguage(Language::English); }
    void TearDown() override { setCurrentLanguage(Language::German); }

    // Declared before balloons, which is constructed with it: members are built in the order of
    // their declaration.
    FakeClock clock;
    BalloonLimit balloons{clock};
};

TEST_F(BalloonLimitTest, ReportsWithinAMinuteGiveOneBalloonAndTheNextSumsUpTheRest)
{
    EXPECT_EQ(balloons.offer(QStringLiteral("A")), QStringLiteral("A"));
    for (const char* text : {"B", "C", "D"}) {
        clock.advanceSecs(10);
        EXPECT_FALSE(balloons.offer(QLatin1String(text))) << text;
    }
    clock.advanceSecs(29);  // 59 s after the balloon
    EXPECT_FALSE(balloons.takeDue(QStringLiteral("D")));
    clock.advanceSecs(1);
    // D is the balloon's own line, B and C are counted.
    EXPECT_EQ(balloons.takeDue(QStringLiteral("D")), QStringLiteral("D\nand 2 more reports since the last one shown"));
    EXPECT_FALSE(balloons.takeDue(QStringLiteral("D")));

    // A new minute starts with that balloon.
    clock.advanceSecs(30);
    // 30 s after the second balloon, so E is held: the minute is counted from that balloon, not
    // from A.
    EXPECT_FALSE(balloons.offer(QStringLiteral("E")));
    clock.advanceSecs(30);
    EXPECT_EQ(balloons.takeDue(QStringLiteral("E")), QStringLiteral("E"));
}

TEST_F(BalloonLimitTest, AReportAfterTheMinuteCarriesTheCountOfTheHeldOnes)
{
    ASSERT_TRUE(balloons.offer(QStringLiteral("A")));
    clock.advanceSecs(5);
    EXPECT_FALSE(balloons.offer(QStringLiteral("B")));
    // 65 s after A the minute is over, so offer() shows C at once and sums up B beneath it, in the
    // language set by then.
    clock.advanceSecs(60);
    setCurrentLanguage(Language::German);
    EXPECT_EQ(balloons.offer(QStringLiteral("C")), QStringLiteral("C\nund 1 weitere Meldung seit der letzten Anzeige"));
    EXPECT_EQ(balloons.held(), 0);
}

TEST_F(BalloonLimitTest, SettingTheWallClockNeitherSilencesNorRepeats)
{
    ASSERT_TRUE(balloons.offer(QStringLiteral("A")));
    clock.set(clock.now().addDays(1));
    EXPECT_FALSE(balloons.offer(QStringLiteral("B")));
    // One day on and two days back: only the 60 s stepped by advanceSecs count toward the minute.
    clock.set(clock.now().addDays(-2));
    clock.advanceSecs(60);
    EXPECT_TRUE(balloons.takeDue(QStringLiteral("B")));
}

TEST_F(BalloonLimitTest, HeldReportsAreForgottenOnceTheWindowIsSeen)
{
    ASSERT_TRUE(balloons.offer(QStringLiteral("A")));
    EXPECT_FALSE(balloons.offer(QStringLiteral("B")));
    balloons.clear();
    clock.advanceSecs(60);
    EXPECT_FALSE(balloons.takeDue(QStringLiteral("B")));
    EXPECT_EQ(balloons.offer(QStringLiteral("C")), QStringLiteral("C"));
}

}  // namespace
