/*
 * Checks how batch files are regenerated from a device entry, first on plain lines, then on files
 * in temporary folders. A line that starts with "REM " and holds a template is kept, and the line
 * after it is replaced by the expanded template. The file tests write known bytes, run the update
 * and compare bytes again, so line ends and encoding count as well as text.
 */
#include "ActionsTestSupport.h"

#include "actions/BatchFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Gives 0 when stat fails; the content checks beside its use show that the file is there.
ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The input lines carry no line ends; the expected text has CRLF after each line, the last one
// included.
struct TemplateCase {
    const char* name;
    QStringList lines;
    QString expected;
};

TEST(BatchFilesTest, TemplateLinesRegenerateTheLineAfterThem)
{
    const DeviceEntry entry = makeEntry(QStringLiteral("12345678"), QStringLiteral("Kasse"));  // LAN 10.0.0.7
    // A generated line is not read as a template again. In the two-in-a-row case the first
    // template overwrites the second with "first Kasse", so "keep" stays. "REM REM x" turns "keep"
    // into "REM x", and no further "x" line follows.
    const TemplateCase cases[] = {
        {"the example",
         {QStringLiteral("@echo off"), QStringLiteral("REM set IP=<LastIpAds>"), QStringLiteral("set IP=10.0.0.1"),
          QStringLiteral("ping %IP%")},
         QStringLiteral("@echo off\r\nREM set IP=<LastIpAds>\r\nset IP=10.0.0.7\r\nping %IP%\r\n")},
        {"template as last line gains a line",
         {QStringLiteral("REM set N=<DeviceName>")},
         QStringLiteral("REM set N=<DeviceName>\r\nset N=Kasse\r\n")},
        {"lower-case rem and REM without blank stay",
         {QStringLiteral("rem set A=<DeviceName>"), QStringLiteral("keep 1"), QStringLiteral("REMset B=<DeviceName>"),
          QStringLiteral("keep 2")},
         QStringLiteral("rem set A=<DeviceName>\r\nkeep 1\r\nREMset B=<DeviceName>\r\nkeep 2\r\n")},
        {"two template lines in a row",
         {QStringLiteral("REM first <DeviceName>"), QStringLiteral("REM second <SerialNumber>"), QStringLiteral("keep")},
         QStringLiteral("REM first <DeviceName>\r\nfirst Kasse\r\nkeep\r\n")},
        {"a template that expands to its own line",
         {QStringLiteral("REM REM x"), QStringLiteral("keep")},
         QStringLiteral("REM REM x\r\nREM x\r\n")},
    };
    for (const TemplateCase& c : cases)
        EXPECT_EQ(regenerateBatchLines(entry, c.lines), c.expected) << c.name;
}

TEST(BatchFilesTest, DeviceTextNeverSplitsALine)
{
    // CR, LF and NUL each become one blank, so the CRLF after A gives two. Left in, the rest of
    // the name would stand on a line of its own and run as a command.
    DeviceEntry entry = makeEntry(QStringLiteral("1"), QStringLiteral("A\r\nB\nC") + QChar(0) + QStringLiteral("D"));
    const QString out = regenerateBatchLines(entry, {QStringLiteral("REM set N=<DeviceName>"), QStringLiteral("old")});
    EXPECT_EQ(out, QStringLiteral("REM set N=<DeviceName>\r\nset N=A  B C D\r\n"));
}

TEST(BatchFilesTest, DefaultPatternRewritesTheDevicesFilesOnly)
{
    QTemporaryDir dir;
    const QByteArray content = "REM set IP=<LastIpAds>\r\nset IP=0.0.0.0\r\n";
    // With the name filled in, the pattern is Kasse*.bat. It fits the first two names; the others
    // differ in their start or their extension.
    for (const char* name : {"Kasse.bat", "Kasse-Test.bat", "Lager.bat", "Kasse.txt", ".Kasse-hidden.bat"})
        ASSERT_TRUE(writeAll(dir.path() + QLatin1Char('/') + QLatin1String(name), content));
    // A folder whose name fits the pattern must not stop the files beside it from being updated.
    QDir().mkpath(dir.path() + QStringLiteral("/Kasse-folder.bat"));

    updateBatches(makeEntry(QStringLiteral("1"), QStringLiteral("Kasse")), dir.path() + QStringLiteral("/<DeviceName>*.bat"));

    const QByteArray updated = "REM set IP=<LastIpAds>\r\nset IP=10.0.0.7\r\n";
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/Kasse.bat")), updated);
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/Kasse-Test.bat")), updated);
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/Lager.bat")), content);
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/Kasse.txt")), content);
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/.Kasse-hidden.bat")), content);
}

TEST(BatchFilesTest, DeviceNamesCannotLeaveTheBatchFolder)
{
    QTemporaryDir dir;
    // The folder has to exist, or the path through it might lead nowhere and the test could pass
    // for the wrong reason.
    QDir().mkpath(dir.path() + QStringLiteral("/Bat"));
    const QByteArray content = "REM set N=<DeviceName>\r\nold\r\n";
    ASSERT_TRUE(writeAll(dir.path() + QStringLiteral("/outside.bat"), content));
    // Put in unchecked, the name would turn the pattern into Bat/../outside*.bat, which fits the
    // file next to the Bat folder.
    updateBatches(makeEntry(QStringLiteral("1"), QStringLiteral("../outside")),
                  dir.path() + QStringLiteral("/Bat/<DeviceName>*.bat"));
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/outside.bat")), content);
}

TEST(BatchFilesTest, AFileWithoutTemplatesIsRewrittenUnchangedAndLfLinesBecomeCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/x.bat");
    // The input has bare LF ends. The first line has no template and keeps its text, while "old"
    // becomes "set A=42".
    ASSERT_TRUE(writeAll(path, "echo Größe\nREM set A=<SerialNumber>\nold\n"));
    updateBatchFile(makeEntry(QStringLiteral("42"), QStringLiteral("x")), path);
    EXPECT_EQ(QString::fromUtf8(readAll(path)), QStringLiteral("echo Größe\r\nREM set A=<SerialNumber>\r\nset A=42\r\n"));
}

TEST(BatchFilesTest, EachFileKeepsItsOwnEncodingAndAFileThatStaysTheSameIsNotWritten)
{
    QTemporaryDir dir;
    const DeviceEntry entry = makeEntry(QStringLiteral("42"), QStringLiteral("K\u00FCche"));
    // The name needs a non-ASCII letter, because the two files must store it differently: as two
    // bytes in the UTF-8 file, as one in the other, whose lone F6 byte is not valid UTF-8. The
    // expected literals are split before "che" because c would be read as part of the hex escape.
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"utf8.bat", "echo St\xC3\xB6rung\r\nREM set N=<DeviceName>\r\nold\r\n",
         "echo St\xC3\xB6rung\r\nREM set N=<DeviceName>\r\nset N=K\xC3\xBC" "che\r\n"},
        {"cp.bat", "echo St\xF6rung\r\nREM set N=<DeviceName>\r\nold\r\n",
         "echo St\xF6rung\r\nREM set N=<DeviceName>\r\nset N=K\xFC" "che\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(writeAll(path, c.before));
        updateBatchFile(entry, path);
        EXPECT_EQ(readAll(path), c.after);
        // The next report of the same device changes no line: the file is left alone.
        // (a replaced file is a new one, with its own inode)
        const ino_t written = inodeOf(path);
        // The template line and its result already match the entry, so this second run has nothing
        // to change.
        updateBatchFile(entry, path);
        EXPECT_EQ(readAll(path), c.after);
        EXPECT_EQ(inodeOf(path), written);
    }
}

}  // namespace
