/*
 * Checks how HelpNavigator queues help pages and shows them one after the other, and how it
 * switches the browser's script lockdown. No real browser runs: RecordingBrowser notes each
 * request, and the tests report the load events themselves, so their order is fixed. The usual
 * path is init(), which navigates to the entry page, then the default topic's completion, which
 * releases the first queued page, and then each page's top document, which releases the next. A
 * fake clock lets the busy time-out pass without waiting.
 */
#include "shell/help/HelpBrowser.h"
#include "shell/help/HelpNavigator.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <memory>
#include <gtest/gtest.h>

namespace {

// The entry page lies in the help folder. Frames report the folder plus a page name, while the top
// document reports this address, with "?" and the page once one was requested.
const QString kEntry = QStringLiteral("/data/TALU/DynHelp/index.html");
const QString kFolder = QStringLiteral("/data/TALU/DynHelp/");

// Records what the help asks of the browser; the test plays the browser's
// load events.
class RecordingBrowser final : public HelpBrowser {
public:
    void navigate(const QString& address) override { navigations << address; }
    void hideTopScrollBars() override { ++scrollBarsHidden; }
    void quit() override { ++quits; }
    int readLockdown() override { return lockdown; }
    void writeLockdown(int value) override
    {
        // The value is kept as well as listed, so a later readLockdown() sees what was written
        // last.
        lockdown = value;
        writes << value;
    }

    QStringList navigations;
    int scrollBarsHidden = 0;
    int quits = 0;
    // Starts locked, so that the navigator has something to lift; a test of an open browser sets 0
    // before building the navigator.
    int lockdown = 1;
    QList<int> writes;
};

class DynamicHelpQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the navigator is built, because its constructor already writes the lockdown
        // and a log line that tests look for.
        TestEnvironment::instance().reset();
        m_help = std::make_unique<HelpNavigator>(m_browser, m_clock);
    }

    // The entry page loads its default topic into its frame, then completes.
    void entryPageLoads()
    {
        m_help->documentComplete(QStringLiteral("about:blank"), false);
        m_help->documentComplete(kFolder + QStringLiteral("Start.htm"), false);
        m_help->documentComplete(kEntry, true);
    }
    // A requested page: its frame, then the top document.
    void pageLoads(const QString& page)
    {
        // The flag tells a frame (false) from the top document (true). For frmMain.htm the
        // addresses end in "DynHelp/frmMain.htm" and then "index.html?frmMain.htm".
        m_help->documentComplete(kFolder + page, false);
        m_help->documentComplete(kEntry + QLatin1Char('?') + page, true);
    }
    static QString log(const QString& name) { return TestEnvironment::instance().readLog(name); }

    FakeClock m_clock;
    RecordingBrowser m_browser;
    // Declared last and so destroyed first, while the clock and the browser it was given still
    // exist.
    std::unique_ptr<HelpNavigator> m_help;
};

TEST_F(DynamicHelpQueueTest, TwoQuickRequestsWhileTheEntryPageLoadsAreShownInRequestOrder)
{
    using State = HelpNavigator::State;
    EXPECT_EQ(m_help->state(), State::NotInitialized);
    m_help->init(kEntry, QStringLiteral("Start.htm"));
    EXPECT_EQ(m_help->state(), State::WaitForHelpFile);
    m_help->showPage(QStringLiteral("frmSettingsActions"), QString());
    m_help->showPage(QStringLiteral("frmMain"), QStringLiteral("grdDevices"));
    // Only the entry page has been asked for; both requests wait, already turned into file names
    // with their anchor.
    EXPECT_EQ(m_browser.navigations, QStringList{kEntry});
    EXPECT_EQ(m_help->pendingPages(), (QStringList{QStringLiteral("frmSettingsActions.htm"),
                                                  QStringLiteral("frmMain.htm#grdDevices")}));

    // Other documents of the entry page do not end the wait: only its default topic does.
    m_help->documentComplete(QStringLiteral("about:blank"), false);
    m_help->documentComplete(kFolder + QStringLiteral("Banner.htm"), false);
    m_help->documentComplete(kEntry + QStringLiteral("?x"), false);
    EXPECT_EQ(m_browser.navigations.size(), 1);
    // Differs from "Start.htm" in case only and still counts as the default topic. The first
    // queued page goes out at once, without waiting for the entry page's top document.
    m_help->documentComplete(kFolder + QStringLiteral("START.HTM"), false);
    EXPECT_EQ(m_help->state(), State::WaitForPage);
    EXPECT_EQ(m_browser.navigations.last(), kEntry + QStringLiteral("?frmSettingsActions.htm"));

    // The entry page's own completion comes late and belongs to no request.
    m_help->documentComplete(kEntry, true);
    // Still the entry page and the first request. Taken for the end of that request, this event
    // would send frmMain.htm before the first page had been shown.
    EXPECT_EQ(m_browser.navigations.size(), 2);

    pageLoads(QStringLiteral("frmSettingsActions.htm"));
    EXPECT_EQ(m_browser.navigations.last(), kEntry + QStringLiteral("?frmMain.htm#grdDevices"));
    // The frame alone does not finish a request; the state changes only with the top document
    // below, whose address carries the same page and anchor.
    m_help->documentComplete(kFolder + QStringLiteral("frmMain.htm#grdDevices"), false);
    EXPECT_EQ(m_help->state(), State::WaitForPage);
    m_help->documentComplete(kEntry + QStringLiteral("?frmMain.htm#grdDevices"), true);
    EXPECT_EQ(m_help->state(), State::Ready);
    // One navigation for the entry page and one for each of the two requests, so nothing was sent
    // twice.
    EXPECT_EQ(m_browser.navigations.size(), 3);

    // Idle: the next request goes out at once.
    m_help->showPage(QStringLiteral("frmSettingsNetwork"), QString());
    EXPECT_EQ(m_browser.navigations.last(), kEntry + QStringLiteral("?frmSettingsNetwork.htm"));
    EXPECT_EQ(m_help->state(), State::WaitForPage);
}

TEST_F(DynamicHelpQueueTest, AnEntryPageWithoutItsDefaultTopicStillLetsTheQueueGoOn)
{
    m_help->init(kEntry, QStringLiteral("Start.htm"));
    m_help->showPage(QStringLiteral("frmSettingsCols"), QString());
    // The default topic fails to load, so its completion never comes. After the error, the entry
    // page's own completion has to let the queue go on, though the test above ignores that same
    // event once the topic has loaded.
    m_help->navigateError(kFolder + QStringLiteral("Start.htm"));
    m_help->documentComplete(kEntry, true);
    EXPECT_EQ(m_browser.navigations.last(), kEntry + QStringLiteral("?frmSettingsCols.htm"));
    EXPECT_TRUE(log(QStringLiteral("Internal")).contains(QStringLiteral("brsDynHelp_NavigateError ") + kFolder
                                                         + QStringLiteral("Start.htm")));
    // No frame event this time: the top document is enough to finish the request.
    m_help->documentComplete(kEntry + QStringLiteral("?frmSettingsCols.htm"), true);
    EXPECT_EQ(m_help->state(), HelpNavigator::State::Ready);
    m_help->scriptError(QStringLiteral("ReferenceError: sDynHelp is not defined"));
    EXPECT_TRUE(log(QStringLiteral("Internal"))
                    .contains(QStringLiteral("brsDynHelp_ScriptError ReferenceError: sDynHelp is not defined")));
    // Two top documents have completed by now, and the bars are to be hidden at least that often;
    // more calls do no harm.
    EXPECT_GE(m_browser.scrollBarsHidden, 2);
}

TEST_F(DynamicHelpQueueTest, PageNames)
{
    struct Case {
        const char* page;
        const char* anchor;
        const char* queued;  // nullptr: refused
    };
    // The extension is added only where it is missing, whatever its case, and an empty name stands
    // for the default topic. Names with a path, "..", or a query are refused, and so is an anchor
    // with a path in it.
    const Case cases[] = {
        {"frmSettingsActions", "", "frmSettingsActions.htm"},
        {"frmSettingsActions.HTM", "", "frmSettingsActions.HTM"},
        {"Start.htm", "", "Start.htm"},
        {"", "", "Start.htm"},
        {"frmMain", "grdDevices", "frmMain.htm#grdDevices"},
        {"frmMain.htm", "sbrMain", "frmMain.htm#sbrMain"},
        {"../frmMain", "", nullptr},
        {"..", "", nullptr},
        {"sub/frmMain", "", nullptr},
        {"sub\\frmMain", "", nullptr},
        {"/etc/passwd", "", nullptr},
        {"frmMain?x=1", "", nullptr},
        {"frmMain", "a/../b", nullptr},
    };
    // No load event follows, so nothing leaves the queue and pendingPages() shows each accepted
    // name in the order of the table.
    m_help->init(kEntry, QStringLiteral("Start.htm"));
    QStringList expected;
    for (const Case& c : cases) {
        m_help->showPage(QLatin1String(c.page), QLatin1String(c.anchor));
        if (c.queued != nullptr)
            expected << QLatin1String(c.queued);
    }
    EXPECT_EQ(m_help->pendingPages(), expected);
    // One log line for each refused row; the 7 has to follow the table when such rows are added or
    // removed.
    EXPECT_EQ(log(QStringLiteral("Internal")).count(QStringLiteral("Can't ShowPage: No page of the help folder: ")), 7);
}

TEST_F(DynamicHelpQueueTest, LockdownIsLiftedWhileTheHelpLivesAndEndingWaitsUntilItIsNotBusy)
{
    // SetUp() has only constructed the navigator, so the lockdown is lifted before init().
    EXPECT_EQ(m_browser.writes, QList<int>{0});
    EXPECT_TRUE(log(QStringLiteral("TALU")).contains(QStringLiteral("Local scripts enabled for Dynamic Help")));

    m_help->init(kEntry, QStringLiteral("Start.htm"));
    EXPECT_TRUE(m_help->isBusy());
    // While the entry page is loading, end() refuses: it returns false, logs the reason and does
    // not quit the browser, so the caller has to try again later.
    EXPECT_FALSE(m_help->end(QStringLiteral("frmCommonDynamicHelp")));
    EXPECT_TRUE(log(QStringLiteral("Internal"))
                    .contains(QStringLiteral("Can't unload frmCommonDynamicHelp, pclsHelp still busy !")));
    EXPECT_EQ(m_browser.quits, 0);

    // A load that never completes stops counting as busy after 5 seconds.
    m_clock.advanceSecs(5);
    // Exactly 5 seconds are already enough, although no load event has arrived.
    EXPECT_FALSE(m_help->isBusy());
    EXPECT_TRUE(m_help->end(QStringLiteral("frmCommonDynamicHelp")));
    EXPECT_EQ(m_browser.quits, 1);
    // The 0 is from the constructor; the 1 is the value found at the start, put back by the end.
    EXPECT_EQ(m_browser.writes, (QList<int>{0, 1}));
    EXPECT_TRUE(log(QStringLiteral("TALU")).contains(QStringLiteral("Local scripts disabled again")));
}

// Does without the fixture, whose navigator is built in SetUp() on a browser that is still locked.
TEST(DynamicHelpLockdownTest, AnOpenBrowserIsLeftAlone)
{
    TestEnvironment::instance().reset();
    FakeClock clock;
    RecordingBrowser browser;
    browser.lockdown = 0;
    {
        // The inner block destroys the navigator before the checks, so a write from its destructor
        // would show up too. Without init() nothing is loading, and end() succeeds at once.
        HelpNavigator help(browser, clock);
        EXPECT_TRUE(help.end(QStringLiteral("frmCommonDynamicHelp")));
    }
    // The lockdown was 0 already: nothing to lift, so nothing to put back and nothing to log.
    EXPECT_TRUE(browser.writes.isEmpty());
    EXPECT_FALSE(TestEnvironment::instance().readLog(QStringLiteral("TALU")).contains(QStringLiteral("Local scripts")));
}

}  // namespace
