/*
 * Drives the help window with the real web engine and the packed help pages, from the request to
 * the text the user would read. SetUp() unpacks the archives, writes the script with the paths and
 * installs the window host; a request then creates the window, and HelpNavigator works through its
 * states until it is Ready. Page loads and script results arrive through the event loop, so the
 * tests wait for a state, a flag or a log entry instead of checking at once. The program has its
 * own main() because the web engine needs some settings before the application object exists.
 */
#include "shell/HeadlessFrontend.h"
#include "shell/CurrentFrontend.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/help/DynamicHelp.h"
#include "shell/help/HelpNavigator.h"
#include "shell/views/DynamicHelpViews.h"
#include "shell/views/HelpWindow.h"
#include "shell/views/WebEngineHelpBrowser.h"
#include "support/FakeClock.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <clocale>

namespace {

// The help window over the real browser engine, with the pages the build packs.
class HelpWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        setCurrentLanguage(Language::English);
        installFrontend(&m_frontend);
        // Unpacks the archives made by the build. createHelpJS() comes after it and adds the
        // script to the help folder.
        initDynamicHelp(QStringLiteral(TALU_HELP_ARCHIVES), QStringLiteral("Talu"));
        createHelpJS();
        installHelpWindowHost(&m_views);
    }
    void TearDown() override
    {
        // Help ends while its host and frontend are still installed, since ending it stores the
        // window's placement and writes to the log.
        endDynamicHelp();
        installHelpWindowHost(nullptr);
        installFrontend(nullptr);
        setCurrentLanguage(Language::German);
    }

    // Valid only while a window exists: window() is null again after endDynamicHelp().
    HelpNavigator& help() { return m_views.window()->help(); }
    bool waitUntilReady()
    {
        return waitUntil([this] { return help().state() == HelpNavigator::State::Ready; }, 60000);
    }
    // The text of the page shown in the entry page's frame.
    QString shownText()
    {
        QString text;
        // A separate flag marks the answer, because an empty page text is a valid result too.
        bool done = false;
        m_views.window()->browser()->page()->runJavaScript(
            QStringLiteral("document.getElementById('content').contentDocument.body.innerText"),
            [&](const QVariant& result) {
                text = result.toString();
                done = true;
            });
        waitUntil([&] { return done; }, 20000);
        return text;
    }
    static QString internalLog() { return TestEnvironment::instance().readLog(QStringLiteral("Internal")); }

    HeadlessFrontend m_frontend;
    FakeClock m_clock;
    // Declared after the clock it is built with, so it is also destroyed before it.
    DynamicHelpViews m_views{m_clock};
};

TEST_F(HelpWindowTest, QuickRequestsAreShownInOrderWithThisInstallationsPaths)
{
    QStringList loaded;
    showDynamicHelp(QStringLiteral("frmSettingsNetwork"), QString());
    // The browser exists only after the first request. Its first load ends in the event loop,
    // which has not run yet, so the connection still catches it.
    QObject::connect(m_views.window()->browser(), &QWebEngineView::loadFinished, m_views.window(),
                     [&](bool) { loaded << WebEngineHelpBrowser::addressOf(m_views.window()->browser()->url()); });
    // Sent while the entry page is still loading: this request has to wait behind the first one
    // and must not replace it.
    showDynamicHelp(QStringLiteral("frmSettingsActions"), QString());
    ASSERT_EQ(help().state(), HelpNavigator::State::WaitForHelpFile);
    // At 15 twips to the pixel, 10000 twips are 666.67 pixels, cut down to 666.
    EXPECT_EQ(m_views.window()->size(), QSize(666, 666)) << "10000 twips without a stored placement";
    ASSERT_TRUE(waitUntilReady()) << internalLog().toStdString();

    // Each load ends before the next one starts.
    const QString entry = helpFolderOf(Language::English) + QStringLiteral("/index.html");
    // Two requests give three loads: the entry page alone, then once for each request with the
    // page name after the question mark.
    EXPECT_EQ(loaded.join(QLatin1Char('\n')).toStdString(),
              (QStringList{entry, entry + QStringLiteral("?frmSettingsNetwork.htm"),
                           entry + QStringLiteral("?frmSettingsActions.htm")})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    const QString text = shownText();
    EXPECT_TRUE(text.contains(QStringLiteral("Actions on updating IP addresses"))) << text.toStdString();
    // The angle brackets appear in the visible text, so the script's entities were shown as
    // characters and not swallowed as an unknown tag.
    EXPECT_TRUE(text.contains(programDataFolder() + QStringLiteral("/Bat/<DeviceName>*.bat"))) << text.toStdString();
    EXPECT_TRUE(text.contains(programDataFolder() + QStringLiteral("/Export"))) << text.toStdString();
    EXPECT_TRUE(internalLog().isEmpty()) << internalLog().toStdString();
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU"))
                    .contains(QStringLiteral("Local scripts enabled for Dynamic Help")));

    // The context help of the main window lands on the control's anchor.
    showContextHelp(QStringLiteral("frmMain"), QStringLiteral("grdDevices"));
    ASSERT_TRUE(waitUntilReady());
    EXPECT_EQ(loaded.last(), entry + QStringLiteral("?frmMain.htm#grdDevices"));
    EXPECT_TRUE(shownText().contains(QStringLiteral("The device table")));

    // Closing hides; the next request shows the same window again.
    HelpWindow* window = m_views.window();
    // The pointer is kept to show that closing does not destroy the window and that the next
    // request does not build a second one.
    window->close();
    EXPECT_FALSE(window->isVisible());
    showDynamicHelp(QString(), QString());
    EXPECT_EQ(m_views.window(), window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitUntilReady());
    EXPECT_TRUE(shownText().contains(QStringLiteral("Where TALU keeps its files")));

    // Ending it keeps its placement under "DynamicHelp".
    window->move(40, 50);
    window->resize(500, 400);
    endDynamicHelp();
    EXPECT_EQ(m_views.window(), nullptr);
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU"))
                    .contains(QStringLiteral("Local scripts disabled again")));
    const QString section = QStringLiteral("DynamicHelp");
    // Placement is stored in twips: 40 pixels are 600, 500 are 7500 and 400 are 6000.
    EXPECT_EQ(readRawHex(section, QStringLiteral("Left"), 0), 40 * 15);
    EXPECT_EQ(readRawHex(section, QStringLiteral("Width"), 0), 500 * 15);
    EXPECT_EQ(readRawHex(section, QStringLiteral("Height"), 0), 400 * 15);
    EXPECT_TRUE(readRawBool(section, QStringLiteral("Long"), false));
}

TEST_F(HelpWindowTest, ScriptErrorsMissingPagesAndFilesOutsideTheFolderAreReported)
{
    // Written into the unpacked help folder, so it is requested by its bare name like any other
    // page. It holds one failing script and one link that leads out of the folder.
    QFile broken(helpFolderOf(Language::English) + QStringLiteral("/Broken.htm"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<html><body><a id='out' href='file:///etc/hostname'>x</a>"
                 "<script>noSuchFunction();</script></body></html>");
    broken.close();

    showDynamicHelp(QStringLiteral("Broken"), QString());
    ASSERT_TRUE(waitUntilReady());
    // Being Ready does not mean that the script error has reached the log, so the log is polled.
    EXPECT_TRUE(waitUntil([] { return internalLog().contains(QStringLiteral("brsDynHelp_ScriptError ")); }, 20000))
        << internalLog().toStdString();
    EXPECT_TRUE(internalLog().contains(QStringLiteral("noSuchFunction")));

    // The link is clicked from inside the frame, as a reader would do it. Leaving the help folder
    // must end in a log entry with the target's path.
    m_views.window()->browser()->page()->runJavaScript(
        QStringLiteral("document.getElementById('content').contentDocument.getElementById('out').click()"));
    EXPECT_TRUE(waitUntil([] { return internalLog().contains(QStringLiteral("brsDynHelp_NavigateError /etc/hostname")); },
                          20000))
        << internalLog().toStdString();

    showDynamicHelp(QStringLiteral("frmNoSuchDialog"), QString());
    // Checked without waiting: a missing page is noticed when it is requested, not when the
    // browser fails to load it. The navigator must still become Ready afterwards.
    EXPECT_TRUE(internalLog().contains(QStringLiteral("brsDynHelp_NavigateError ") + helpFolderOf(Language::English)
                                       + QStringLiteral("/frmNoSuchDialog.htm")));
    ASSERT_TRUE(waitUntilReady());
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    TestEnvironment& environment = TestEnvironment::instance();
    // Qt reads the platform name while QApplication is constructed, so it must be set before. With
    // offscreen the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt WebEngine needs shared OpenGL contexts, and this attribute only counts when set before
    // the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    environment.reset();
    return RUN_ALL_TESTS();
}
