/*
 * Checks the functions that replace or write a whole file by reading back content, permission bits
 * and folder listings. A full disk is imitated with a FileSizeLimit object that holds for the
 * block it stands in, so the checks after that block run without it. Some tests change
 * process-wide state, namely the umask, the frontend and the clock for error lines, and put it
 * back in their last lines.
 */
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/FileReplace.h"
#include "shell/Files.h"
#include "shell/HeadlessFrontend.h"
#include "support/FakeClock.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    stat(QFile::encodeName(path).constData(), &info);
    // st_mode also carries the file type, so a regular file's 0100640 is cut to 0640 before it is
    // compared.
    return info.st_mode & 07777;
}

TEST(FileReplaceTest, AFullDiskKeepsTheOldFileWholeAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Export.csv");
    ASSERT_TRUE(replaceFile(path, "old content\r\n"));

    // Fails at the first write and in the middle of one.
    for (const rlim_t room : {rlim_t(0), rlim_t(5000)}) {
        SCOPED_TRACE(room);
        Status written;
        {
            const FileSizeLimit full(room);
            written = replaceFile(path, QByteArray(64 * 1024, 'x'));
        }
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().message.startsWith(QStringLiteral("write: "))) << written.error().describe().toStdString();
        EXPECT_EQ(contentOf(path), "old content\r\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Export.csv")});
    }
    ASSERT_TRUE(replaceFile(path, "new"));
    EXPECT_EQ(contentOf(path), "new");
}

// Pieces go to the new file one after the other; the old file stays until
// the commit, and a replacement given up leaves nothing behind.
TEST(FileReplaceTest, APieceByPieceReplacementTakesEffectOnlyWhenCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Export.html");
    ASSERT_TRUE(replaceFile(path, "old"));
    {
        // This object ends without a commit, so its destructor has to drop the piece already
        // written.
        FileReplacement file(path);
        ASSERT_TRUE(file.write("first "));
        EXPECT_EQ(contentOf(path), "old");
    }
    EXPECT_EQ(contentOf(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Export.html")});

    FileReplacement file(path);
    for (const char* piece : {"first ", "", "second ", "third"})
        ASSERT_TRUE(file.write(piece));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contentOf(path), "first second third");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Export.html")});
}

// A file written in place: the disk takes nothing, or part of the bytes.
// Either way the failure says why it refused, and what it took stays.
TEST(FileReplaceTest, AWholeWriteNamesWhyTheDiskRefusedTheRest)
{
    QTemporaryDir dir;
    for (const rlim_t room : {rlim_t(0), rlim_t(5000)}) {
        SCOPED_TRACE(room);
        const QString path = dir.path() + QStringLiteral("/%1.log").arg(room);
        QFile file(path);
        // Unbuffered, so the refusal reaches writeWhole itself instead of a later flush or close.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        Status written;
        {
            const FileSizeLimit full(room);
            written = writeWhole(file, QByteArray(64 * 1024, 'x'));
        }
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, QStringLiteral("File too large")) << written.error().describe().toStdString();
        file.close();
        // Of the 65536 bytes the file took exactly as many as the limit let through, 0 or 5000.
        EXPECT_EQ(QFileInfo(path).size(), qint64(room));
    }
}

TEST(FileReplaceTest, OnlyAFilesOwnReadersMayReadIt)
{
    QTemporaryDir dir;
    // The modes expected below depend on the mask, which the whole process shares, so it is fixed
    // here and the earlier one restored at the end.
    const mode_t previousMask = umask(022);
    const QString created = dir.path() + QStringLiteral("/new.html");
    ASSERT_TRUE(replaceFile(created, "x"));
    // An ordinary create under mask 022 gives 0644; here others lose their read right too.
    EXPECT_EQ(modeOf(created), mode_t(0640));

    // A replaced file keeps its rights, less those of others.
    const QString script = dir.path() + QStringLiteral("/Kasse.bat");
    ASSERT_TRUE(replaceFile(script, "x"));
    // chmod ignores the umask, so the file really has 0775, and the 5 for others is what the
    // replacement takes away.
    chmod(QFile::encodeName(script).constData(), 0775);
    ASSERT_TRUE(replaceFile(script, "y"));
    EXPECT_EQ(modeOf(script), mode_t(0770));

    const QString secret = dir.path() + QStringLiteral("/TALU.conf");
    ASSERT_TRUE(replaceFile(secret, "x"));
    chmod(QFile::encodeName(secret).constData(), 0644);
    ASSERT_TRUE(replaceFile(secret, "y", FileAccess::OwnerOnly));
    EXPECT_EQ(modeOf(secret), mode_t(0600));

    // The environment file is read by every session, also under a mask that keeps others out.
    umask(027);
    const QString environment = dir.path() + QStringLiteral("/60-talu.conf");
    ASSERT_TRUE(replaceFile(environment, "A=1\n", FileAccess::EveryReader));
    // Mask 027 would cut a new file to 0640, so 0644 shows that it doesn't count for this access.
    // The 0664 set next is kept whole.
    EXPECT_EQ(modeOf(environment), mode_t(0644));
    chmod(QFile::encodeName(environment).constData(), 0664);
    ASSERT_TRUE(replaceFile(environment, "A=2\n", FileAccess::EveryReader));
    EXPECT_EQ(modeOf(environment), mode_t(0664));
    umask(previousMask);
}

TEST(FileReplaceTest, ALinkIsWrittenThrough)
{
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/real.bat");
    const QString link = dir.path() + QStringLiteral("/link.bat");
    ASSERT_TRUE(replaceFile(target, "old"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(replaceFile(link, "new"));
    // Renaming a new file onto the link's path would turn the link into a plain file and leave the
    // target with its old content.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(target), "new");
}

// Shown again after it worked, once a minute has passed since the last showing.
TEST(FileReplaceTest, AWriteThatKeepsFailingIsShownOnceAndAgainAfterItWorked)
{
    TestEnvironment::instance().reset();
    FakeClock clock;
    setErrorLineClock(&clock);
    HeadlessFrontend frontend;
    installFrontend(&frontend);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/list.txt");
    const QByteArray big(64 * 1024, 'x');
    {
        const FileSizeLimit full(4096);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(writeFileBytes(path, big));
    }
    EXPECT_EQ(frontend.messageCount(), 1);
    EXPECT_TRUE(frontend.lastText().contains(path));
    // The first round fails 10 s after the showing and stays silent; the second fails 71 s after
    // it and is shown, which makes two messages.
    for (const qint64 afterSecs : {10, 61}) {
        EXPECT_TRUE(writeFileBytes(path, big));
        clock.advanceSecs(afterSecs);
        const FileSizeLimit full(4096);
        // One byte more than the content on disk, so the last check can tell this failed write
        // from the good one before it.
        EXPECT_FALSE(writeFileBytes(path, big + 'y'));
    }
    EXPECT_EQ(frontend.messageCount(), 2);
    EXPECT_EQ(contentOf(path), big);
    // Both are locals of this test, so the globals must let go of them before it returns.
    installFrontend(nullptr);
    setErrorLineClock(nullptr);
}

TEST(FileReplaceTest, TextThatIsNotUtf8ComesBackAsTheSameBytes)
{
    // The letter ö is C3 B6 in UTF-8 and F6 in the single-byte form. F6 followed by an r is not
    // valid UTF-8, so that text has to fall back to single bytes.
    const struct {
        QByteArray bytes;
        TextEncoding encoding;
    } cases[] = {{"echo St\xC3\xB6rung\r\n", TextEncoding::Utf8},
                 {"echo St\xF6rung\r\n", TextEncoding::SingleByte},
                 {"\x80\x81\x9F\xFF", TextEncoding::SingleByte},
                 {"plain", TextEncoding::Utf8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const DecodedText decoded = decodeFileText(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_TRUE(decoded.text.contains(QStringLiteral("Störung")) || !c.bytes.contains("St"));
        EXPECT_EQ(encodeFileText(decoded.text, decoded.encoding), c.bytes);
    }
    // The euro sign has no byte in this encoding and becomes a question mark, while ö still fits
    // into one byte.
    EXPECT_EQ(encodeFileText(QStringLiteral("€ ö"), TextEncoding::SingleByte), QByteArray("? \xF6"));
}

}  // namespace
