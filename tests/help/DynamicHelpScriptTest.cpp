/*
 * Checks the generated JavaScript file that tells the help pages where this installation keeps its
 * data, how help requests behave without a window, and which browser engine versions are accepted.
 * The text is first compared as a pure function of fixed values; then createHelpJS() runs against
 * real folders and its file is read back. The folder tests share the process-wide frontend,
 * language and help folders, so their fixture puts these into a known state before a test and
 * resets frontend and language after it.
 */
#include "shell/HeadlessFrontend.h"
#include "shell/CurrentFrontend.h"
#include "shell/Paths.h"
#include "shell/help/DynamicHelp.h"
#include "shell/help/DynamicHelpScript.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The values are chosen for the quoting, not to match one platform: backslashes and the apostrophe
// in o'brien must be escaped inside a single-quoted script string, while the angle brackets around
// DeviceName must come through unchanged.
HelpScriptValues windowsLikeValues()
{
    HelpScriptValues values;
    values.batchFolder = QStringLiteral("C:\\ProgramData\\Kestrova GmbH\\TALU\\Bat");
    values.batchPattern = QStringLiteral("C:\\ProgramData\\Kestrova GmbH\\TALU\\Bat\\<DeviceName>*.bat");
    values.databaseFolder = QStringLiteral("C:\\ProgramData\\Kestrova GmbH\\TALU\\DB");
    values.exportFolder = QStringLiteral("/home/o'brien/Export");
    values.programFolder = QStringLiteral("/opt/talu");
    values.programDataFolder = QStringLiteral("/home/anna/.local/share/Kestrova GmbH/TALU");
    values.generated = QStringLiteral("03.02.2001 04:05:06");
    return values;
}

TEST(DynamicHelpScriptTest, TheTextLineByLine)
{
    // The literal is escaped twice, once for C++ and once for the script: one backslash in a value
    // is two in the script and four here. The angle brackets stay raw in the object because
    // WritePath() turns them into entities when a page prints the path.
    const QString expected = QStringLiteral(
        "// Diese Datei wurde vom Programm TALU erzeugt, um das Hilfe-System an die Installation bzw. das angeschlossene Gerät anzupassen.\r\n"
        "// Bitte editieren oder löschen Sie diese Datei nicht, da sonst das Hilfe-System für TALU nicht ordnungsgemäß funktioniert !\r\n"
        "// Erzeugt: 03.02.2001 04:05:06\r\n"
        "\r\n"
        "var sDynHelp = {\r\n"
        "    strDirBatchFiles: 'C:\\\\ProgramData\\\\Kestrova GmbH\\\\TALU\\\\Bat',\r\n"
        "    strDirBatchPattern: 'C:\\\\ProgramData\\\\Kestrova GmbH\\\\TALU\\\\Bat\\\\<DeviceName>*.bat',\r\n"
        "    strDirDataBase: 'C:\\\\ProgramData\\\\Kestrova GmbH\\\\TALU\\\\DB',\r\n"
        "    strDirExport: '/home/o\\'brien/Export',\r\n"
        "\r\n"
        "    strProgramPath: '/opt/talu',\r\n"
        "    strProgramDataPath: '/home/anna/.local/share/Kestrova GmbH/TALU',\r\n"
        "    strGenerated: '03.02.2001 04:05:06'\r\n"
        "    }\r\n"
        "\r\n"
        "\r\n"
        "function WritePath(strPath)\r\n"
        "{\r\n"
        "  strPath = strPath.replace(/</g,\"&lt;\")\r\n"
        "  strPath = strPath.replace(/>/g,\"&gt;\")\r\n"
        "  document.write(\"<font color=&quot;#009900&quot;>\" + strPath + \"</font>\");\r\n"
        "}\r\n"
        "\r\n"
        "function WriteProgramDataPath(strDirectory)\r\n"
        "{\r\n"
        "  WritePath(sDynHelp.strProgramDataPath+\"/\"+strDirectory);\r\n"
        "}\r\n"
        "\r\n");
    // Both sides become UTF-8 std::string, which googletest prints readably when they differ.
    EXPECT_EQ(dynamicHelpScriptText(windowsLikeValues()).toStdString(), expected.toStdString());
}

class HelpFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        setCurrentLanguage(Language::German);
        QDir(helpFolderOf(Language::German)).removeRecursively();
        QDir(helpFolderOf(Language::English)).removeRecursively();
        // The frontend is handed over as a pointer to a member, so TearDown() has to withdraw it
        // before the fixture is destroyed.
        installFrontend(&m_frontend);
    }
    void TearDown() override
    {
        installFrontend(nullptr);
        setCurrentLanguage(Language::German);
    }
    HeadlessFrontend m_frontend;
};

TEST_F(HelpFolderTest, TheScriptIsRewrittenReadOnlyAtEveryStartIntoBothLanguages)
{
    QDir().mkpath(helpFolderOf(Language::German));
    QDir().mkpath(helpFolderOf(Language::English));
    const QString german = helpFolderOf(Language::German) + QStringLiteral("/DynamicHelp.JS");
    const QString english = helpFolderOf(Language::English) + QStringLiteral("/DynamicHelp.JS");
    // The second pass starts with the read-only file left by the first, and createHelpJS() must
    // cope with it without a message or an internal log entry.
    for (int start = 0; start < 2; ++start) {
        createHelpJS();
        QFile file(german);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The file ends in three line ends, one more than the text dynamicHelpScriptText()
        // returns.
        EXPECT_TRUE(text.endsWith(QStringLiteral("}\r\n\r\n\r\n")));
        // The folder is compared unescaped, which holds as long as its path has no backslash or
        // apostrophe.
        EXPECT_TRUE(text.contains(QStringLiteral("    strDirBatchFiles: '") + programDataFolder() + QStringLiteral("/Bat',")));
        EXPECT_TRUE(text.contains(QStringLiteral("    strDirBatchPattern: '") + programDataFolder()
                                  + QStringLiteral("/Bat/<DeviceName>*.bat',")));
        EXPECT_TRUE(text.contains(QStringLiteral("    strProgramDataPath: '") + programDataFolder() + QStringLiteral("',")));
        EXPECT_FALSE(QFileInfo(german).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
        EXPECT_TRUE(QFile::exists(english));
    }
    EXPECT_EQ(m_frontend.messageCount(), 0);
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("Internal")).isEmpty());
}

TEST_F(HelpFolderTest, HelpRequestsWithoutAWindowAreOnlyLogged)
{
    showDynamicHelp(QStringLiteral("frmSettingsActions"), QString());
    showContextHelp(QStringLiteral("frmMain"), QStringLiteral("grdDevices"));
    // With neither form nor control the request falls back to the start page, so the log names
    // Start.htm.
    showDynamicHelp(QString(), QString());
    const QString log = TestEnvironment::instance().readLog(QStringLiteral("TALU"));
    EXPECT_TRUE(log.contains(QStringLiteral("ohne Fenster nicht angezeigt: frmSettingsActions\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("ohne Fenster nicht angezeigt: frmMain#grdDevices\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("ohne Fenster nicht angezeigt: Start.htm\r\n")));
    EXPECT_EQ(m_frontend.messageCount(), 0);
}

TEST(BrowserEngineTest, UnknownOrNewEnoughPasses)
{
    // The limit lies above 5.15.2 and not above 6.4.2. A major number alone is enough, and 12.0
    // must be compared as a number, since as text it would sort before 6.
    for (const char* usable : {"", "6.4.2", "7", "12.0"})
        EXPECT_TRUE(browserEngineUsable(QLatin1String(usable))) << usable;
    for (const char* old : {"5.15.2", "0", "x"})
        EXPECT_FALSE(browserEngineUsable(QLatin1String(old))) << old;
}

}  // namespace
