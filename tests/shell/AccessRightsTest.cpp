/*
 * Tests the parsing helpers around an icacls-like tool, then the repair of file access as a whole.
 * The repair runs the tool for each pattern, reads the number of failed files from its output, and
 * for locked files shows a message, starts a helper program elevated and keeps a log line. Real
 * files in temporary folders are used, and a recording frontend catches the messages. The
 * frontend, program folder, language and repair log are shared by the whole process, so the
 * fixture sets them before a test and puts back the first three afterwards.
 */
#include "shell/AccessRights.h"
#include "shell/CurrentFrontend.h"
#include "shell/Language.h"
#include "shell/Paths.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Where the build puts talu and the programs that ship beside it.
const QString kPrograms = QStringLiteral(TALU_BUILT_PROGRAMS);
// The leading blank separates these arguments from the path pattern that the tests put in front of
// them.
const QString kGrantArguments = QStringLiteral(" /grant:r *S-1-5-32-545:f /T /Q /C");

struct Message {
    QString text;
    QString title;
    MessageStyle style = MessageStyle::Ok;
};

// Stores each message and answers Ok at once, so the code under test goes on without a user.
// Messages stay in the order shown, which lets tests address them by index.
class RecordingFrontend final : public Frontend {
public:
    MessageAnswer showMessage(const QString& text, MessageStyle style, const QString& title, int, Language) override
    {
        messages.push_back({text, title, style});
        return MessageAnswer::Ok;
    }
    std::vector<Message> messages;
};

// Falls back to 100 when the group database has no "users" entry.
gid_t usersGroup()
{
    const group* entry = getgrnam("users");
    return entry != nullptr ? entry->gr_gid : 100;
}

// lstat looks at the entry itself, not at the target of a link. The structure starts zeroed so
// that a failed call does not leave stray memory in it.
struct stat statOf(const QString& path)
{
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// The mode is set by chmod because the one given at creation depends on the umask. Owner and group
// take effect only when running as root; otherwise the file stays with the current user. A failed
// ASSERT leaves this function but not the calling test.
void makeFile(const QString& path, mode_t mode, uid_t owner = 0, gid_t group = 0)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.close();
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), owner, group), 0);
    }
}

// Holds the frontend that the code under test reaches through a global pointer. TearDown must
// withdraw that pointer, since the frontend is destroyed together with the fixture right after it.
class AccessRightsTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        installFrontend(&m_frontend);
        setProgramFolderForTests(kPrograms);
        setCurrentLanguage(Language::English);
        // Taking the log empties it, so lines left by an earlier test do not show up in this one.
        takeAccessRepairLog();
    }
    void TearDown() override
    {
        installFrontend(nullptr);
        setProgramFolderForTests(QString());
        setCurrentLanguage(Language::German);
    }

    RecordingFrontend m_frontend;
};

// One quote at either end is enough to leave the text alone, even if the other end has none. A
// quote in the middle does not count: a"b is wrapped, while /a b" stays as it is. Empty text
// becomes a pair of quotes.
TEST(QuoteIfNeededTest, QuotesTextThatIsNotQuotedAtEitherEnd)
{
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"/data/Kestrova GmbH/TALU/*.log", "\"/data/Kestrova GmbH/TALU/*.log\""},
        {"", "\"\""},
        {"\"/a b", "\"/a b"},
        {"/a b\"", "/a b\""},
        {"\"", "\""},
        {"a\"b", "\"a\"b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoteIfNeeded(QString::fromUtf8(c.text)), QString::fromUtf8(c.quoted)) << c.text;
}

// A quote inside a quoted path does not end it when more text follows directly: in the second case
// the quote between a and b stays in the path, and so does the blank in "touch x". A pair of
// quotes yields one empty argument, whereas empty text yields none. A quote left open runs to the
// end of the text.
TEST(SplitArgumentsTest, QuotedPathsStayWholeAndNothingIsShellSyntax)
{
    const struct {
        const char* text;
        QStringList arguments;
    } cases[] = {
        {"\"/data/my dir/*.log\" /grant:r *S-1-5-32-545:f /T /Q /C",
         {u"/data/my dir/*.log"_s, u"/grant:r"_s, u"*S-1-5-32-545:f"_s, u"/T"_s, u"/Q"_s, u"/C"_s}},
        {"\"/d/a\"b;$(touch x)`id`/*.log\" /T", {u"/d/a\"b;$(touch x)`id`/*.log"_s, u"/T"_s}},
        {"/d \"-rf /x\"", {u"/d"_s, u"-rf /x"_s}},
        {"  a   b  ", {u"a"_s, u"b"_s}},
        {"\"\"", {u""_s}},
        {"\"open end", {u"open end"_s}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitArguments(QString::fromUtf8(c.text)), c.arguments) << c.text;
}

// Position decides, not wording, so English and German output both work. With fewer than two
// numbers the result is -1. Digits touching punctuation are not numbers: in "1,2 3; 4" only the 4
// stands alone. A value too large for an int is capped at 2147483647.
TEST(CountFailedFilesTest, TheSecondNumberCounts)
{
    const struct {
        const char* output;
        int failed;
    } cases[] = {
        {"Successfully processed 3 files; Failed processing 2 files", 2},
        {"processed file: a.log\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n", 0},
        {"Erfolgreich verarbeitet: 5 Dateien; Fehler beim Verarbeiten von 1 Dateien", 1},
        {"7\n\n8", 8},
        {"only 1 number", -1},
        {"1,2 3; 4", -1},
        {"", -1},
        {"?", -1},
        {"0 99999999999999999999", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countFailedFiles(QString::fromUtf8(c.output)), c.failed) << c.output;
}

TEST_F(AccessRightsTest, ChangeableFilesAreGrantedWithoutAMessage)
{
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("sub")));
    makeFile(folder.filePath(QStringLiteral("a.log")), 0600);
    makeFile(folder.filePath(QStringLiteral("sub/b.log")), 0640);
    makeFile(folder.filePath(QStringLiteral("c.txt")), 0600);

    const QString output = runICACLS(quoteIfNeeded(folder.path() + QStringLiteral("/*.log")) + kGrantArguments);
    // The two are a.log and sub/b.log, so the tool descends into subfolders; c.txt does not match
    // the pattern.
    EXPECT_EQ(output, QStringLiteral("Successfully processed 2 files; Failed processing 0 files"));
    EXPECT_EQ(countFailedFiles(output), 0);
    // Nothing by this name may be left in the data folder once the output has been returned.
    EXPECT_FALSE(QFile::exists(programDataFolder() + QStringLiteral("/icacls.$$$")));

    // No file here matches *.JS, and a pattern without matches must not cause a message.
    EXPECT_TRUE(modifyAccessList(folder.path(), QStringLiteral("*.log;*.JS")));
    EXPECT_TRUE(m_frontend.messages.empty());
    EXPECT_TRUE(takeAccessRepairLog().isEmpty());
    // Only root is sure to be allowed to give a file to the users group. The mode goes from 0640
    // to 0660, so the group gains write access and others still get nothing.
    if (geteuid() == 0) {
        const struct stat info = statOf(folder.filePath(QStringLiteral("sub/b.log")));
        EXPECT_EQ(info.st_gid, usersGroup());
        EXPECT_EQ(info.st_mode & 0777, 0660u);
    }
    EXPECT_EQ(statOf(folder.filePath(QStringLiteral("c.txt"))).st_mode & 0777, 0600u);
}

// The output is then "?", which countFailedFiles turns into -1. That must not be taken for a
// number of locked files, so the result is still true and no message appears.
TEST_F(AccessRightsTest, WithoutTheToolEveryPatternCountsAsFine)
{
    setProgramFolderForTests(QDir::tempPath() + QStringLiteral("/no-such-folder"));
    EXPECT_EQ(runICACLS(QStringLiteral("\"/tmp/*.log\"") + kGrantArguments), QStringLiteral("?"));
    EXPECT_TRUE(modifyAccessList(QDir::tempPath(), QStringLiteral("*.log")));
    EXPECT_TRUE(m_frontend.messages.empty());
}

// The repair as an ordinary user (nobody) of a folder holding files that
// belong to root: one message per pattern, Quillon started through pkexec
// with the path as one argument, one line per pattern for the "UAC" log.
TEST_F(AccessRightsTest, LockedFilesAreReportedOncePerPatternAndHandedToQuillon)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own files the test user cannot change";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;

    QTemporaryDir base;
    // QTemporaryDir gives access to its owner alone; without this the later switch to nobody would
    // lock the process out of everything below.
    chmod(QFile::encodeName(base.path()).constData(), 0755);
    // A data folder, a folder of Talu's files with a blank and shell syntax
    // in its name, the stand-in, and a pkexec that notes its arguments.
    const QString data = base.filePath(QStringLiteral("share"));
    const QString files = base.filePath(QStringLiteral("Ta lu;$(id)"));
    const QString bin = base.filePath(QStringLiteral("bin"));
    const QString fake = base.filePath(QStringLiteral("fake"));
    for (const QString& folder : {data, files, bin, fake})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(kPrograms + QStringLiteral("/icacls"), bin + QStringLiteral("/icacls")));
    const QString calls = fake + QStringLiteral("/calls");
    {
        // The block ends the life of the QFile, which flushes and closes the script. Linux refuses
        // to execute a file that is still open for writing.
        QFile script(fake + QStringLiteral("/pkexec"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Brackets around each argument make its limits visible, so a path split at a blank would
        // show as two pairs. The final echo ends the line, giving one line per call.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >>\"" + QFile::encodeName(calls)
                     + "\"\necho >>\"" + QFile::encodeName(calls) + "\"\n");
    }
    chmod(QFile::encodeName(fake + QStringLiteral("/pkexec")).constData(), 0755);
    // The script runs as nobody and has to create the calls file in here.
    chmod(QFile::encodeName(fake).constData(), 0777);
    // Nobody may change the mode of its own file but, without supplementary groups, could not hand
    // it to the users group, so the file belongs to that group from the start.
    makeFile(files + QStringLiteral("/mine.log"), 0600, nobody, usersGroup());
    // Three locked files match *.log, one matches *.JS and none matches *.txt; the expected counts
    // and messages below rest on this.
    for (const char* name : {"/root1.log", "/root2.log", "/root3.log", "/root.JS"})
        makeFile(files + QString::fromLatin1(name), 0644, 0, 0);
    for (const QString& folder : {data, files})
        chown(QFile::encodeName(folder).constData(), nobody, nogroup);

    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldPath = qgetenv("PATH");
    // Has to come before programDataFolder() is asked for, so that the folders created and given
    // to nobody lie in the temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QDir().mkpath(programDataFolder());
    chown(QFile::encodeName(programDataFolder()).constData(), nobody, nogroup);
    chown(QFile::encodeName(QFileInfo(programDataFolder()).path()).constData(), nobody, nogroup);
    setProgramFolderForTests(bin);

    // The first call only returns the number of groups, which sizes the buffer for the second. The
    // list is needed to restore the process later.
    std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
    getgroups(static_cast<int>(groups.size()), groups.data());
    // The order matters: groups and group id go first, because a process whose effective user is
    // no longer root may not change them freely. The saved ids stay 0, which is what allows the
    // return to root.
    ASSERT_EQ(setgroups(0, nullptr), 0);
    ASSERT_EQ(setresgid(nogroup, nogroup, 0), 0);
    ASSERT_EQ(setresuid(nobody, nobody, 0), 0);

    // The recording script comes first in the search path, so it is found before an installed
    // pkexec.
    qputenv("PATH", QFile::encodeName(fake) + ":" + oldPath);
    const bool handled = modifyAccessList(files, QStringLiteral("*.log;*.txt;*.JS"));
    // Without pkexec an elevated start fails and starts nothing.
    qputenv("PATH", QFile::encodeName(base.filePath(QStringLiteral("bin"))));
    QStringList firstRepairLog;
    const bool startedWithoutPkexec =
        executeProcess(bin + QStringLiteral("/quillon"), 0, 5, QStringLiteral("/d \"/x\""), true);
    // The locked file is still there: the log says that nothing was restored.
    firstRepairLog = takeAccessRepairLog();
    // Runs *.JS again, now without a pkexec to be found. The log was taken just before, which
    // keeps the lines of the two runs apart.
    const bool handledWithoutPkexec = modifyAccessList(files, QStringLiteral("*.JS"));

    // The user id comes back first, since the two calls after it need root. The results are
    // checked only after this point: a failing ASSERT in between would leave the test with the
    // process still running as nobody.
    setresuid(0, 0, 0);
    setresgid(0, 0, 0);
    setgroups(groups.size(), groups.data());
    qputenv("PATH", oldPath);
    qputenv("XDG_DATA_HOME", oldData);

    EXPECT_TRUE(handled);
    EXPECT_FALSE(startedWithoutPkexec);
    EXPECT_TRUE(handledWithoutPkexec);
    // Two come from the first run, for *.log and *.JS, and one from the second run. The *.txt
    // pattern adds none.
    ASSERT_EQ(m_frontend.messages.size(), 3u);
    const Message& logs = m_frontend.messages[0];
    EXPECT_EQ(logs.title, QStringLiteral("Problem accessing ") + files + QStringLiteral("/*.log"));
    EXPECT_EQ(logs.style, MessageStyle::Warning);
    EXPECT_EQ(logs.text, QStringLiteral("The directory '") + files + QStringLiteral("' contains \r\n3 files that can be "
                                                                                    "accessed only with administrator "
                                                                                    "rights.\r\n\r\nIn order that TALU "
                                                                                    "can access *.log files in "
                                                                                    "future,\r\nthe program 'Quillon' "
                                                                                    "will be started now."));
    EXPECT_TRUE(m_frontend.messages[1].text.contains(QStringLiteral("\r\n1 file that can")));
    EXPECT_EQ(firstRepairLog,
              QStringList({QStringLiteral("User access to 3 files restored. (") + files + QStringLiteral("/*.log)"),
                           QStringLiteral("User access to 1 file restored. (") + files + QStringLiteral("/*.JS)")}));
    EXPECT_EQ(takeAccessRepairLog(),
              QStringList({QStringLiteral("Quillon could not be started (no pkexec for the elevation): user access to "
                                          "1 file not restored. (")
                           + files + QStringLiteral("/*.JS)")}));

    // The started program may still be running when modifyAccessList returns, so the test waits
    // for its output. Two line ends mean two finished calls; the run without pkexec adds none.
    ASSERT_TRUE(waitUntil([&] {
        QFile file(calls);
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') == 2;
    }));
    QFile recorded(calls);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // Each call must show exactly three arguments: the program, /d and the pattern. The folder
    // name has a blank and $(id) in it, so a shell on the way would split or expand it.
    const QString quillon = QStringLiteral("[") + bin + QStringLiteral("/quillon][/d][") + files;
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()),
              quillon + QStringLiteral("/*.log]\n") + quillon + QStringLiteral("/*.JS]\n"));

    // What the user could change is granted; root's files are untouched.
    EXPECT_EQ(statOf(files + QStringLiteral("/mine.log")).st_mode & 0777, 0660u);
    EXPECT_EQ(statOf(files + QStringLiteral("/root1.log")).st_gid, 0u);
}

}  // namespace
