/*
 * Runs the start-up path of the help archives against real ZIP files: find the archive in the
 * install folder, copy it to the help folder of its language, unpack the copy, and log or report
 * what went wrong. Hilfe.zip feeds the German folder and Help.zip the English one. The copy
 * doubles as the record of what was unpacked, because its modification time is compared with the
 * source at the next start. Most checks therefore look at three things after start(): the files in
 * the help folder, the two logs, and the number of messages shown to the user.
 */
#include "ZipFixture.h"

#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/help/DynamicHelp.h"
#include "shell/help/HelpArchive.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so comparing with expected non-empty content also
// covers a missing file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the time that decides whether an archive counts as newer. The ASSERT macros only leave this
// helper, not the calling test, but they still mark the test as failed.
void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

class HelpArchiveTest : public testing::Test {
protected:
    // Also called by hand inside a test that needs a fresh start for each of its cases. It clears
    // the help folders but leaves m_install alone, so archives already written there stay.
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        QDir(helpFolderOf(Language::German)).removeRecursively();
        QDir(helpFolderOf(Language::English)).removeRecursively();
        installFrontend(&m_frontend);
    }
    void TearDown() override { installFrontend(nullptr); }

    QString install(const QString& name) const { return m_install.path() + QLatin1Char('/') + name; }
    static QString german(const QString& name) { return helpFolderOf(Language::German) + QLatin1Char('/') + name; }
    static QString english(const QString& name) { return helpFolderOf(Language::English) + QLatin1Char('/') + name; }
    static QString mainLog() { return TestEnvironment::instance().readLog(QStringLiteral("TALU")); }
    static QString internalLog() { return TestEnvironment::instance().readLog(QStringLiteral("Internal")); }

    // Stands for one program start; calling it again in the same test plays the next start over
    // the folders the previous one left.
    void start() { initDynamicHelp(m_install.path(), QStringLiteral("Talu")); }

    QTemporaryDir m_install;
    HeadlessFrontend m_frontend;
};

TEST_F(HelpArchiveTest, ANewerArchiveIsUnpackedAndAnUnchangedOneIsNotUnpackedAgain)
{
    ASSERT_TRUE(writeZip(install(QStringLiteral("Hilfe.zip")),
                         {{QStringLiteral("index.html"), "de index"}, {QStringLiteral("bilder/"), {}},
                          {QStringLiteral("bilder/a.txt"), "a"}}));
    ASSERT_TRUE(writeZip(install(QStringLiteral("Help.zip")), {{QStringLiteral("index.html"), "en index"}}));
    // Two days back leaves room for a later archive that is newer than this one and still older
    // than the moment of copying.
    setModified(install(QStringLiteral("Hilfe.zip")), QDateTime::currentDateTime().addDays(-2));

    start();
    EXPECT_EQ(readFile(german(QStringLiteral("index.html"))), "de index");
    EXPECT_EQ(readFile(german(QStringLiteral("bilder/a.txt"))), "a");
    EXPECT_EQ(readFile(english(QStringLiteral("index.html"))), "en index");
    // The copy must match the source byte for byte and stay in the help folder after unpacking.
    EXPECT_EQ(readFile(german(QStringLiteral("Hilfe.zip"))), readFile(install(QStringLiteral("Hilfe.zip"))));
    EXPECT_TRUE(mainLog().contains(QLatin1Char('\'') + install(QStringLiteral("Hilfe.zip")) + QStringLiteral("' nach '")
                                   + german(QStringLiteral("Hilfe.zip")) + QStringLiteral("' kopiert.")));
    // The copy keeps its source's time, even though it was made now.
    EXPECT_EQ(QFileInfo(german(QStringLiteral("Hilfe.zip"))).lastModified().toSecsSinceEpoch(),
              QFileInfo(install(QStringLiteral("Hilfe.zip"))).lastModified().toSecsSinceEpoch());

    // Unchanged: a page edited since stays as it is.
    QFile::remove(german(QStringLiteral("index.html")));
    // With both pages deleted, any repeated unpacking would show by bringing them back.
    QFile::remove(english(QStringLiteral("index.html")));
    start();
    EXPECT_FALSE(QFile::exists(german(QStringLiteral("index.html"))));
    EXPECT_FALSE(QFile::exists(english(QStringLiteral("index.html"))));
    // One line for each language from the first start; the second start must add none.
    EXPECT_EQ(mainLog().count(QStringLiteral("kopiert.")), 2);

    // A newer German archive, even one older than the moment of the last copy.
    ASSERT_TRUE(writeZip(install(QStringLiteral("Hilfe.zip")), {{QStringLiteral("index.html"), "de index 2"}}));
    // One day ago is later than the two days carried by the copy but earlier than the time the
    // copy was made. Unpacking here proves that the comparison uses the source's time and not the
    // time of copying.
    setModified(install(QStringLiteral("Hilfe.zip")), QDateTime::currentDateTime().addDays(-1));
    start();
    EXPECT_EQ(readFile(german(QStringLiteral("index.html"))), "de index 2");
    EXPECT_FALSE(QFile::exists(english(QStringLiteral("index.html"))));
    // Only the German archive changed, so the count goes from 2 to 3 and the deleted English page
    // stays away.
    EXPECT_EQ(mainLog().count(QStringLiteral("kopiert.")), 3);
    EXPECT_EQ(m_frontend.messageCount(), 0);
    EXPECT_TRUE(internalLog().isEmpty()) << internalLog().toStdString();
}

TEST_F(HelpArchiveTest, AMissingArchiveIsLoggedAndNothingElseHappens)
{
    start();
    EXPECT_TRUE(mainLog().contains(QStringLiteral("Hilfe-Archiv ") + install(QStringLiteral("Hilfe.zip"))
                                   + QStringLiteral(" nicht gefunden")));
    // The help folder is made even when there is no archive to put into it.
    EXPECT_TRUE(QFileInfo(helpFolderOf(Language::German)).isDir());
    EXPECT_EQ(m_frontend.messageCount(), 0);
}

// Each archive is refused as a whole: nothing lands in the help folder or beside it.
TEST_F(HelpArchiveTest, HostileEntriesRefuseTheArchive)
{
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        const char* result;
    };
    // In the first and last case a harmless index.html comes before the bad entry, so unpacking
    // entry by entry without checking the whole list first would leave that page behind. The path
    // sub/../../evil.htm goes into sub, back to the help folder and then one level above it, which
    // a check of the first component alone would miss.
    const std::vector<Case> cases{
        {"parent folder", {{QStringLiteral("index.html"), "x"}, {QStringLiteral("../evil.htm"), "x"}}, "$101"},
        {"parent after a folder", {{QStringLiteral("sub/../../evil.htm"), "x"}}, "$101"},
        {"backslashes", {{QStringLiteral("..\\evil.htm"), "x"}}, "$101"},
        {"absolute", {{QDir::tempPath() + QStringLiteral("/evil.htm"), "x"}}, "$101"},
        {"drive letter", {{QStringLiteral("C:/evil.htm"), "x"}}, "$101"},
        {"symbolic link", {{QStringLiteral("index.html"), "x"}, {QStringLiteral("link"), "/etc/passwd", true}}, "$102"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs empty help folders: a copy or page from the case before would spoil the
        // checks below. The archive in m_install is replaced by writeZip().
        SetUp();
        ASSERT_TRUE(writeZip(install(QStringLiteral("Help.zip")), c.entries));
        start();
        const QString copy = english(QStringLiteral("Help.zip"));
        EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't UnZip ") + copy + QStringLiteral(", result ")
                                           + QLatin1String(c.result)))
            << internalLog().toStdString();
        EXPECT_TRUE(mainLog().contains(QStringLiteral(" nicht entpackt: ")));
        // Empty means that the copied Help.zip is gone as well, not just the unpacked pages.
        EXPECT_TRUE(QDir(helpFolderOf(Language::English)).isEmpty());
        EXPECT_FALSE(QFile::exists(programDataFolder() + QStringLiteral("/evil.htm")));
        EXPECT_FALSE(QFile::exists(QDir::tempPath() + QStringLiteral("/evil.htm")));
    }
}

TEST_F(HelpArchiveTest, ALinkPlantedInTheHelpFolderDoesNotCarryFilesOut)
{
    QTemporaryDir outside;
    QDir().mkpath(helpFolderOf(Language::English));
    ASSERT_TRUE(QFile::link(outside.path(), english(QStringLiteral("sub"))));
    // The link points to a file that does not exist yet, so writing through it would create
    // target.htm outside, and that is what is checked after the start.
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/target.htm"), english(QStringLiteral("page.htm"))));
    ASSERT_TRUE(writeZip(install(QStringLiteral("Help.zip")), {{QStringLiteral("page.htm"), "page"}}));
    start();
    // The planted file link is replaced, not written through.
    EXPECT_EQ(readFile(english(QStringLiteral("page.htm"))), "page");
    EXPECT_FALSE(QFileInfo(english(QStringLiteral("page.htm"))).isSymLink());
    EXPECT_FALSE(QFile::exists(outside.path() + QStringLiteral("/target.htm")));

    // This time the link stands in for a folder on the way to the entry. Here the archive is
    // refused, whereas the file link above was simply replaced.
    ASSERT_TRUE(writeZip(install(QStringLiteral("Help.zip")), {{QStringLiteral("sub/evil.htm"), "x"}}));
    // The copy from the first start carries a time of only moments ago. A minute ahead makes the
    // second archive clearly newer; otherwise it could be taken for unchanged and never be
    // unpacked.
    setModified(install(QStringLiteral("Help.zip")), QDateTime::currentDateTime().addSecs(60));
    start();
    EXPECT_TRUE(internalLog().contains(QStringLiteral(", result $103")));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

TEST_F(HelpArchiveTest, CorruptTruncatedAndPasswordProtectedArchivesAreReportedAndTriedAgainNextStart)
{
    const QString copy = german(QStringLiteral("Hilfe.zip"));
    const QString archive = install(QStringLiteral("Hilfe.zip"));

    // Not an archive at all.
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'x'));
    }
    start();
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't UnZip ") + copy + QStringLiteral(", result $")));
    // A copy left behind would carry the source's time, and the next start would take the damaged
    // archive for one already unpacked.
    EXPECT_FALSE(QFile::exists(copy));

    // Cut off in the middle.
    std::vector<ZipEntry> pages;
    // Twenty pages of 2000 equal bytes each, from page0.htm full of a to page19.htm full of t,
    // give the archive enough entries to cut and damage.
    for (int i = 0; i < 20; ++i)
        pages.push_back({QStringLiteral("page%1.htm").arg(i), QByteArray(2000, char('a' + i))});
    ASSERT_TRUE(writeZip(archive, pages));
    {
        QFile file(archive);
        // A ZIP file keeps its central directory at the end, so losing the second half takes the
        // list of entries with it.
        ASSERT_TRUE(file.resize(file.size() / 2));
    }
    // The log checks repeat the text of the previous case, so each case starts from a reset
    // environment. The same m_frontend goes on counting, which lets the last line of the test
    // cover all cases.
    TestEnvironment::instance().reset();
    installFrontend(&m_frontend);
    start();
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't UnZip ") + copy + QStringLiteral(", result $")));
    EXPECT_FALSE(QFile::exists(copy));

    // Whole, but with damaged data in an entry.
    ASSERT_TRUE(writeZip(archive, pages));
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The first hit is the name in the entry's local header, because the central directory
        // comes later in the file. The name has 9 characters, so the damage starts 11 bytes after
        // its end.
        const qsizetype at = bytes.indexOf("page1.htm") + 20;
        // XOR with a non-zero value changes every one of the eight bytes, whatever they were.
        for (qsizetype i = at; i < at + 8; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        // Reading moved the position to the end, so without going back the bytes would be appended
        // as a second archive.
        file.seek(0);
        file.write(bytes);
    }
    TestEnvironment::instance().reset();
    installFrontend(&m_frontend);
    start();
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't UnZip ") + copy + QStringLiteral(", result $")));
    EXPECT_FALSE(QFile::exists(copy));

    // The last flag encrypts the entry. The program has no password for it and must say so in the
    // log without asking the user.
    ASSERT_TRUE(writeZip(archive, {{QStringLiteral("index.html"), "secret page", false, true}}));
    TestEnvironment::instance().reset();
    installFrontend(&m_frontend);
    start();
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Got no UnZip password for ") + copy));
    EXPECT_FALSE(QFile::exists(german(QStringLiteral("index.html"))));
    EXPECT_EQ(m_frontend.messageCount(), 0);
}

TEST_F(HelpArchiveTest, AHelpFolderThatCannotBeMadeIsWarnedAboutOnce)
{
    ASSERT_TRUE(writeZip(install(QStringLiteral("Hilfe.zip")), {{QStringLiteral("index.html"), "x"}}));
    // A file where the German help folder's parent should be: not even root can make it.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    QTemporaryDir blocked;
    QFile(blocked.path() + QStringLiteral("/file")).open(QIODevice::WriteOnly);
    // The data folder now lies below a regular file, so creating any folder there fails. The
    // variable belongs to the whole process and is put back before the checks, so that later tests
    // find their own data folder.
    qputenv("XDG_DATA_HOME", (blocked.path() + QStringLiteral("/file")).toUtf8());
    start();
    // This needs the same folder as start() does, yet the user must see one message and not two.
    createHelpJS();
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(m_frontend.messageCount(), 1);
    EXPECT_TRUE(m_frontend.lastText().contains(QStringLiteral("kann weder gefunden noch angelegt werden")));
}

TEST_F(HelpArchiveTest, HelpAskedForBeforeTheStartUpGotToItIsUnpackedThen)
{
    // The setting holds a path inside the install folder, not the folder itself; the archive is
    // looked for beside it.
    writeRawText(QStringLiteral("Paths"), QStringLiteral("Install"), install(QStringLiteral("talu")));
    ASSERT_TRUE(writeZip(install(QStringLiteral("Hilfe.zip")), {{QStringLiteral("index.html"), "de index"}}));
    ensureHelpPresent();
    EXPECT_EQ(readFile(german(QStringLiteral("index.html"))), "de index");
    EXPECT_TRUE(QFile::exists(german(QStringLiteral("DynamicHelp.JS"))));
    // Present: nothing is done again.
    QFile::remove(german(QStringLiteral("DynamicHelp.JS")));
    // createHelpJS() would write the script again, so its absence shows that help already present
    // ends the call early.
    ensureHelpPresent();
    EXPECT_FALSE(QFile::exists(german(QStringLiteral("DynamicHelp.JS"))));
}

// The start-up line names the side of the copy that failed.
TEST(CopyArchiveTest, AFailedCopySaysWhichFileFailed)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Hilfe.zip"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("zip");
    // Closing flushes the three bytes to disk; copyArchive() reads the file by its name. They are
    // no real ZIP, as the copy does not look at the content.
    file.close();

    const Status unreadable =
        copyArchive(dir.filePath(QStringLiteral("missing.zip")), dir.filePath(QStringLiteral("a.zip")));
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().source, QStringLiteral("QFile"));
    EXPECT_EQ(unreadable.error().number, static_cast<qint32>(QFileDevice::OpenError));
    // The folder is missing and is not created for the copy, so the failure belongs to the writing
    // side.
    const Status unwritable = copyArchive(source, dir.filePath(QStringLiteral("no-folder/b.zip")));
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error().source, QStringLiteral("QSaveFile"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.zip"))));

    EXPECT_TRUE(copyArchive(source, dir.filePath(QStringLiteral("c.zip"))).ok());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("c.zip"))), "zip");
}

TEST(SafeEntryPathTest, KeepsNamesInsideTheFolder)
{
    EXPECT_EQ(safeEntryPath(QStringLiteral("a/./b/c.htm")), QStringLiteral("a/b/c.htm"));
    EXPECT_EQ(safeEntryPath(QStringLiteral("a\\b.htm")), QStringLiteral("a/b.htm"));
    // Only a whole component of two dots means the parent folder; a name that merely begins with
    // them is kept.
    EXPECT_EQ(safeEntryPath(QStringLiteral("..foo.htm")), QStringLiteral("..foo.htm"));
    // An empty result means refused. That includes paths such as a/.. and ./ which stay inside the
    // folder but leave no file name over.
    for (const char* unsafe : {"", "/", "../a", "a/../../b", "a/..", "\\a", "c:b", "./"})
        EXPECT_TRUE(safeEntryPath(QLatin1String(unsafe)).isEmpty()) << unsafe;
}

}  // namespace
