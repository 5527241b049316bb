/*
 * Checks the writing of logs and its helpers for control characters, time patterns, trace flags
 * and error reports, by what arrives in the files, on the headless frontend or on standard error.
 * LogTest resets the shared test environment and installs its frontend before each test. Lines
 * given to writeLog are gathered first; flushLogs, the event loop or a rotation brings them into
 * the file, while the fixture's reading helpers are expected to show a line just written. Clock,
 * language and log configuration are global too, so a test that changes them affects the calls
 * that follow.
 */
#include "shell/ControlCharNames.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Log.h"
#include "shell/TimeText.h"
#include "shell/TraceFlags.h"
#include "support/FakeClock.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <gtest/gtest.h>

namespace {

class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        installFrontend(&m_frontend);
    }
    // The frontend is destroyed with the fixture right after this, so the global pointer must be
    // cleared first.
    void TearDown() override { installFrontend(nullptr); }

    static QString log(const QString& name) { return TestEnvironment::instance().readLog(name); }
    static QStringList lines(const QString& name)
    {
        // Entries end in CR LF, so the split leaves an empty last piece, which is dropped. An
        // empty log gives an empty list, and a last line without its line end stays in.
        QStringList all = log(name).split(QStringLiteral("\r\n"));
        if (!all.isEmpty() && all.last().isEmpty())
            all.removeLast();
        return all;
    }

    HeadlessFrontend m_frontend;
};

TEST(ControlCharNamesTest, NamesEveryCodeAsItsTableSays)
{
    // The position in the table is the code: entry 13 is CR, entry 27 is ESC.
    const char* const controls[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                                    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    for (int code = 0; code < 32; ++code)
        EXPECT_EQ(controlCharNames(QString(QChar(code))), QStringLiteral("<%1>").arg(QLatin1String(controls[code])));
    // The range includes 127, which passes unchanged although it is a control character.
    for (int code = 32; code < 128; ++code)
        EXPECT_EQ(controlCharNames(QString(QChar(code))), QString(QChar(code)));
    // The degree sign, the German umlauts and ß stay as they are. Of the codes checked after them,
    // 248 turns into the degree sign (176), and 233, 128 and 255 become their two-digit hex value.
    for (int code : {176, 196, 214, 220, 223, 228, 246, 252})
        EXPECT_EQ(controlCharNames(QString(QChar(code))), QString(QChar(code)));
    EXPECT_EQ(controlCharNames(QString(QChar(248))), QString(QChar(176)));
    EXPECT_EQ(controlCharNames(QString(QChar(233))), QStringLiteral("<0xE9>"));
    EXPECT_EQ(controlCharNames(QString(QChar(128))), QStringLiteral("<0x80>"));
    EXPECT_EQ(controlCharNames(QString(QChar(255))), QStringLiteral("<0xFF>"));
    EXPECT_EQ(controlCharNames(QStringLiteral("a\r\nb")), QStringLiteral("a<CR><LF>b"));
}

// The log's byte form of the names is the text form's UTF-8, character
// for character, also for surrogate pairs and a lone surrogate.
TEST(ControlCharNamesTest, TheLogsByteFormIsTheTextFormInUtf8)
{
    QString every;
    // Starts at 1 because NUL has a text of its own below. Running up to 0x2FF brings in
    // characters of one and of two UTF-8 bytes.
    for (int code = 1; code < 0x300; ++code)
        every += QChar(code);
    // The last text holds a whole surrogate pair, then a high and a low surrogate with a z between
    // them, so that these two can't join into one character.
    const QString texts[] = {QString(),
                             QStringLiteral("plain text 123"),
                             QString(QChar(0)) + QStringLiteral("a\tb\r\n"),
                             every,
                             QStringLiteral("x\U0001F600y") + QChar(0xD800) + QStringLiteral("z") + QChar(0xDC00)};
    for (const QString& text : texts) {
        // The function appends, so the bytes already in the buffer must still be there afterwards.
        QByteArray out = "head ";
        appendControlCharNamesUtf8(out, text);
        EXPECT_EQ(out, "head " + controlCharNames(text).toUtf8()) << text.toStdString();
    }
}

TEST(TimeTextTest, RegionalPatternFromTheSampleRendering)
{
    // The sample shows 3 February 2001, 04:05:06. Each field has a number of its own, so 03 can
    // only be the day and 02 the month, and the leading zero tells DD from D.
    const RegionalPattern german = deriveRegionalPattern(QStringLiteral("03.02.2001 04:05:06"));
    EXPECT_EQ(german.pattern, QStringLiteral("DD.MM.YYYY hh:mm:ss"));
    EXPECT_EQ(german.dateOrder, QStringLiteral("DMY"));
    EXPECT_EQ(german.timeOrder, QStringLiteral("HMS"));
    // The same moment without leading zeros gives M/D and h, and the AM makes it a 12-hour
    // pattern: 13:05:09 is then written as 1:05:09 PM.
    const RegionalPattern us = deriveRegionalPattern(QStringLiteral("2/3/2001 4:05:06 AM"));
    EXPECT_EQ(us.pattern, QStringLiteral("M/D/YYYY h:mm:ss AM"));
    EXPECT_EQ(us.dateOrder, QStringLiteral("MDY"));

    const QDateTime afternoon(QDate(2023, 11, 24), QTime(13, 5, 9));
    EXPECT_EQ(formatWithPattern(afternoon, german.pattern), QStringLiteral("24.11.2023 13:05:09"));
    EXPECT_EQ(formatWithPattern(afternoon, us.pattern), QStringLiteral("11/24/2023 1:05:09 PM"));
    EXPECT_EQ(formatWithPattern(afternoon, QString::fromLatin1(IsoDateTimePattern)), QStringLiteral("2023-11-24 13:05:09"));

    // The time has no milliseconds, so patterns that stop at the second bring it back unchanged.
    for (const QString& pattern : {german.pattern, us.pattern, QString::fromLatin1(IsoDateTimePattern)})
        EXPECT_EQ(parseWithPattern(formatWithPattern(afternoon, pattern), pattern), afternoon) << pattern.toStdString();
    // A two-digit year 23 is read as 2023.
    EXPECT_EQ(parseWithPattern(QStringLiteral("11/24/23 13:05:09"), QStringLiteral("MM/DD/YY hh:mm:ss")), afternoon);
    // Text that breaks off early and a day that doesn't exist both give an invalid time; 31
    // February must not roll over into March.
    EXPECT_FALSE(parseWithPattern(QStringLiteral("24.11."), german.pattern).isValid());
    EXPECT_FALSE(parseWithPattern(QStringLiteral("31.02.2023 10:00:00"), german.pattern).isValid());
    const QDateTime now = QDateTime::currentDateTime();
    // The current time has milliseconds, which the regional text can lose, so a difference of one
    // second is accepted.
    EXPECT_LE(qAbs(parseRegional(renderRegional(now)).secsTo(now)), 1);
}

TEST(TraceFlagsTest, NamesSwitchCategoriesOnAsSubstrings)
{
    // UDPQueue contains the name UDP, so one word switches on both categories.
    loadTraceFlags(QStringLiteral("UDPQueue"));
    EXPECT_TRUE(isTraceOn(TraceCategory::UDP));
    EXPECT_TRUE(isTraceOn(TraceCategory::UDPQueue));
    EXPECT_FALSE(isTraceOn(TraceCategory::RxTx));

    // Names need no separator between them: this text contains RxTx, RxTxFull and Connections, but
    // not Query.
    loadTraceFlags(QStringLiteral("RxTxFullConnectionsFull"));
    EXPECT_TRUE(isTraceOn(TraceCategory::RxTx));
    EXPECT_TRUE(isTraceOn(TraceCategory::RxTxFull));
    EXPECT_TRUE(isTraceOn(TraceCategory::Connections));
    EXPECT_FALSE(isTraceOn(TraceCategory::Query));
    loadTraceFlags(QStringLiteral("query rxtx"));  // case-sensitive
    EXPECT_FALSE(isTraceOn(TraceCategory::Query));

    loadTraceFlags(defaultTraceFlagsText());
    // Each name is followed by a space, the last one included, so with no category on the text is
    // empty.
    EXPECT_EQ(buildTraceFlagsText(), QStringLiteral("CallBack Connections MirrorMessages MirrorStates Query RxTx "));
    for (int n = 0; n < TraceCategoryCount; ++n)
        setTraceFlag(static_cast<TraceCategory>(n), false);
    EXPECT_EQ(buildTraceFlagsText(), QString());
    // Numbers that belong to no category give an empty name.
    EXPECT_EQ(traceCategoryName(13), QString());
    EXPECT_EQ(traceCategoryName(-1), QString());
}

TEST_F(LogTest, EntryLinesCarryTimeStampAndNamedControls)
{
    // The line break inside the text is written as names, so one call stays one line in the file.
    writeLog(QStringLiteral("RxTx"), QStringLiteral("Rx\r\nfrom ") + QChar(248));
    const QStringList all = lines(QStringLiteral("RxTx"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].endsWith(QStringLiteral(" Rx<CR><LF>from °")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\.\\d{3} Rx")).match(all[0]).hasMatch()) << all[0].toStdString();
    // Only the first six characters are compared, because the clock has moved on since the line
    // was written.
    EXPECT_TRUE(all[0].startsWith(timeStamp(true, false).left(6)));
}

TEST_F(LogTest, HeaderForANewLogAndSeparatorForAnExistingOne)
{
    writeLogHeader(QStringLiteral("TALU"), QStringLiteral("Haupt-Log"));
    logMain(QStringLiteral("erste Zeile"));
    writeLogHeader(QStringLiteral("TALU"), QStringLiteral("Haupt-Log"));
    const QStringList all = lines(QStringLiteral("TALU"));
    // The first header call finds no log and writes the title line; the second finds one and
    // writes 80 dashes. With the entry between them that makes three lines.
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all[0].startsWith(QStringLiteral("; Haupt-Log angelegt ")));
    EXPECT_TRUE(all[0].endsWith(QStringLiteral(" (TALU Version 1.4.6 deutsch) - testhost")));
    EXPECT_EQ(all[2], QString(80, QLatin1Char('-')));
}

// The lines of one keep period reach the file together; the period's end
// (flushLogs, which its timer calls) closes the file, so the next line finds
// a file moved, removed or replaced meanwhile and goes into the path anew.
TEST_F(LogTest, ALogMovedRemovedOrReplacedBetweenTwoPeriodsGetsTheNextLineInItsPlace)
{
    const QString path = logFilePath(QStringLiteral("Mirror"));
    writeLog(QStringLiteral("Mirror"), QStringLiteral("one"));
    // Ends the period before the file is renamed. A file still open would take the next line along
    // under its new name.
    flushLogs();
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".old")));
    writeLog(QStringLiteral("Mirror"), QStringLiteral("two"));
    flushLogs();
    ASSERT_TRUE(QFile::remove(path));
    writeLog(QStringLiteral("Mirror"), QStringLiteral("three"));
    // Only the third line is here: the first went with the renamed file, the second with the
    // removed one.
    ASSERT_EQ(lines(QStringLiteral("Mirror")).size(), 1);
    EXPECT_TRUE(lines(QStringLiteral("Mirror"))[0].endsWith(QStringLiteral(" three")));
    {
        ASSERT_TRUE(QFile::remove(path));
        QFile replaced(path);
        ASSERT_TRUE(replaced.open(QIODevice::WriteOnly | QIODevice::Truncate));
        replaced.write("new file\r\n");
    }
    // Both lines fall into one period and have to be appended to the file put in place above,
    // without cutting off its content.
    writeLog(QStringLiteral("Mirror"), QStringLiteral("four"));
    writeLog(QStringLiteral("Mirror"), QStringLiteral("five"));

    QFile old(path + QStringLiteral(".old"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().endsWith(" one\r\n"));
    const QStringList all = lines(QStringLiteral("Mirror"));
    ASSERT_EQ(all.size(), 3) << all.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(all[0], QStringLiteral("new file"));
    EXPECT_TRUE(all[1].endsWith(QStringLiteral(" four")));
    EXPECT_TRUE(all[2].endsWith(QStringLiteral(" five")));
}

// Without anything calling for them, the gathered lines are in the file a
// moment later, as the program's event loop runs; until then a reader sees
// none of them, never half a line. The main and the internal log's lines
// are in their files at once.
TEST_F(LogTest, GatheredLinesReachTheFileWhenTheKeepPeriodEnds)
{
    const QString path = logFilePath(QStringLiteral("IPAds"));
    const QString texts[] = {QStringLiteral("TX-2000 SN 10000001 FW 5.50: GPRS 10.0.0.1"),
                             QStringLiteral("a\tb ") + QChar(0xE9) + QChar(0x20AC) + QStringLiteral("\U0001F600"),
                             QStringLiteral("last")};
    for (const QString& text : texts)
        writeLog(QStringLiteral("IPAds"), text);
    // Reads the path directly, since the fixture's helpers also show lines written a moment ago
    // and would hide whether the period has ended.
    const auto onDisk = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Holds only because no event loop has run since the first writeLog.
    EXPECT_EQ(onDisk(), QByteArray());
    // The main and the internal log are written at once.
    logMain(QStringLiteral("main line"));
    reportError(QStringLiteral("Can't something"));
    for (const char* name : {"TALU", "Internal"}) {
        QFile file(logFilePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_TRUE(file.readAll().endsWith("\r\n")) << name;
    }
    // The wait stops at the first byte it sees, yet all three lines are checked right after it.
    // That works because the gathered lines arrive together.
    ASSERT_TRUE(waitUntil([&] { return !onDisk().isEmpty(); }, 5000));
    // Three lines ended by LF split into four pieces, the last one empty, and each line keeps its
    // CR at the end.
    const QList<QByteArray> written = onDisk().split('\n');
    ASSERT_EQ(written.size(), 4);
    const QRegularExpression stamp(QStringLiteral("^\\S+ \\S+\\.\\d{3} $"));
    for (int i = 0; i < 3; ++i) {
        const QByteArray expected = ' ' + controlCharNames(texts[i]).toUtf8() + '\r';
        ASSERT_TRUE(written[i].endsWith(expected)) << written[i].toStdString();
        // Removes one byte less than the expected tail, so the space before the text stays and the
        // pattern can check that exactly one follows the stamp. For the text "last" the tail has 6
        // bytes, and 5 are cut off.
        const QString head = QString::fromUtf8(written[i].chopped(expected.size() - 1));
        EXPECT_TRUE(stamp.match(head).hasMatch()) << head.toStdString();
    }
}
TEST_F(LogTest, RotatesAPastTheLimitLogIntoTheArchive)
{
    const QString path = logFilePath(QStringLiteral("RxTx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(LogRotationSize, 'x'));  // exactly the limit: stays
    file.close();
    writeLog(QStringLiteral("RxTx"), QStringLiteral("one"));
    flushLogs();
    // A log rotates only when it is already larger than the limit as a line comes in. The first
    // line met exactly the limit, so it was appended; the second will find the file too large.
    EXPECT_GT(QFileInfo(path).size(), LogRotationSize);
    EXPECT_TRUE(QDir(loggingConfig().archiveFolder).isEmpty());

    // The archive name is made from the time of the last change, which has to be read before the
    // next line moves the file away.
    const QDateTime changed = QFileInfo(path).lastModified();
    writeLog(QStringLiteral("RxTx"), QStringLiteral("two"));

    const QString archived = loggingConfig().archiveFolder + QStringLiteral("/RxTx ")
                             + changed.toString(QStringLiteral("yyyyMMdd HHmmss")) + QStringLiteral(".log");
    EXPECT_TRUE(QFileInfo::exists(archived)) << archived.toStdString();
    const QStringList fresh = lines(QStringLiteral("RxTx"));
    ASSERT_EQ(fresh.size(), 2);
    // A log started by a rotation gets a header without a title, hence the two spaces after the
    // semicolon. The line that caused the rotation follows it.
    EXPECT_TRUE(fresh[0].startsWith(QStringLiteral(";  angelegt ")));
    EXPECT_TRUE(fresh[1].endsWith(QStringLiteral(" two")));
}

// Lines gathered in one period count towards the limit as if each had been
// written: the line after the one that crosses it starts the new file.
TEST_F(LogTest, ALogCrossingTheLimitWithinOnePeriodRotatesAtTheNextLine)
{
    const QString path = logFilePath(QStringLiteral("RxTx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Leaves room for 50 bytes. The stamp with the short text fits in; the 40 digits of the
        // next line go past the limit together with their stamp.
        file.write(QByteArray(LogRotationSize - 50, 'x'));
    }
    writeLog(QStringLiteral("RxTx"), QStringLiteral("one"));  // still below the limit
    writeLog(QStringLiteral("RxTx"), QString(40, QLatin1Char('2')));  // crosses it
    writeLog(QStringLiteral("RxTx"), QStringLiteral("three"));
    const QStringList archived = QDir(loggingConfig().archiveFolder).entryList(QDir::Files);
    ASSERT_EQ(archived.size(), 1);
    QFile old(loggingConfig().archiveFolder + QLatin1Char('/') + archived[0]);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = old.readAll();
    EXPECT_GT(oldBytes.size(), LogRotationSize);
    EXPECT_TRUE(oldBytes.endsWith(' ' + QByteArray(40, '2') + "\r\n"));
    // The filling has no line end, so it forms one line with the first entry, and the digits are
    // the second. The third entry must not be in this file.
    EXPECT_EQ(oldBytes.count("\r\n"), 2);
    const QStringList fresh = lines(QStringLiteral("RxTx"));
    ASSERT_EQ(fresh.size(), 2);
    EXPECT_TRUE(fresh[0].startsWith(QStringLiteral(";  angelegt ")));
    EXPECT_TRUE(fresh[1].endsWith(QStringLiteral(" three")));
}

// A log that fills up twice within one second: the second archive takes
// the next second's name, the first stays, nothing is reported.
TEST_F(LogTest, TwoRotationsWithinASecondKeepBothArchives)
{
    const QString path = logFilePath(QStringLiteral("RxTx"));
    // Both files get the same time of last change and would therefore get the same archive name,
    // 050607. The second one has to move on to 050608.
    const QDateTime changed(QDate(2026, 3, 4), QTime(5, 6, 7));
    for (int round = 0; round < 2; ++round) {
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(LogRotationSize + 1, char('a' + round)));
            // Buffered bytes written after setFileTime would change the time again, so they go out
            // first.
            file.flush();
            ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
        }
        // The file is one byte over the limit, so this line archives it and starts a new one. The
        // flush then closes the new log, which the second round overwrites with its own letter.
        writeLog(QStringLiteral("RxTx"), QStringLiteral("line %1").arg(round));
        flushLogs();
    }
    const QString archive = loggingConfig().archiveFolder;
    QFile first(archive + QStringLiteral("/RxTx 20260304 050607.log"));
    QFile second(archive + QStringLiteral("/RxTx 20260304 050608.log"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().startsWith('a'));
    // The letters tell the rounds apart: had the second archive replaced the first, no file would
    // start with a.
    EXPECT_TRUE(second.readAll().startsWith('b'));
    EXPECT_TRUE(lines(QStringLiteral("RxTx")).last().endsWith(QStringLiteral(" line 1")));
    EXPECT_FALSE(log(QStringLiteral("Internal")).contains(QStringLiteral("Can't rename")));
}

TEST_F(LogTest, AFailedRotationIsReportedOnceAndLoggingGoesOn)
{
    // The archive folder is a file: the move fails, also for the internal log itself.
    LogConfig config = loggingConfig();
    config.archiveFolder = TestEnvironment::instance().home() + QStringLiteral("/not-a-folder/x");
    configureLogging(config);
    const QString path = logFilePath(QStringLiteral("Internal"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(LogRotationSize + 1, 'x'));
    file.close();

    // The internal log is itself the one that can't be moved, so the note about the failed move
    // and the reported error both land in the file that is already too large.
    reportError(QStringLiteral("Can't something"));
    // Skips the filling, which is still at the front because the file stayed where it was. What
    // follows was written after the failed move.
    const QString tail = log(QStringLiteral("Internal")).mid(LogRotationSize + 1);
    EXPECT_TRUE(tail.contains(QStringLiteral("Can't rename ")));
    EXPECT_TRUE(tail.contains(QString(80, QLatin1Char('-'))));
    EXPECT_TRUE(tail.contains(QStringLiteral(" Can't something")));
}

// A log folder that cannot be written: one message per problem, in the
// chosen language, however many lines and logs fail; the lines themselves go
// to standard error. Once the folder takes lines again, a new failure is
// shown again, but not within a minute of the last showing (a disk at the
// edge of full flaps between both).
TEST_F(LogTest, AnUnwritableLogFolderIsShownOncePerProblemAndTheLinesGoToStandardError)
{
    FakeClock clock;
    setErrorLineClock(&clock);
    struct Case {
        Language language;
        const char* title;
        const char* phrase;
    };
    const Case cases[] = {
        {Language::German, "Datei kann nicht geschrieben werden", "kann nicht geschrieben werden: Kein Verzeichnis."},
        {Language::English, "File cannot be written", "cannot be written: Not a directory."},
    };
    // An ordinary file stands where the log folder should be, so opening a log below it fails with
    // "Not a directory".
    const QString blocked = TestEnvironment::instance().home() + QStringLiteral("/file-not-folder");
    LogConfig config = loggingConfig();
    config.logFolder = blocked;
    configureLogging(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Forgets the showing of the case before. Without this the second language would get no
        // message, as the clock hasn't moved since.
        resetRepeatedErrorLines();
        setCurrentLanguage(c.language);
        QDir(blocked).removeRecursively();
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // The frontend lives through both cases, so messages are counted from here.
        const int before = m_frontend.messageCount();

        testing::internal::CaptureStderr();
        logMain(QStringLiteral("lost line"));
        reportError(QStringLiteral("Can't X"));
        writeLog(QStringLiteral("RxTx"), QStringLiteral("third"));
        const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());

        // Three lines for three logs fail for the same reason and give one message, which names
        // the main log because its line failed first.
        EXPECT_EQ(m_frontend.messageCount(), before + 1);
        EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Warning);
        EXPECT_EQ(m_frontend.lastTitle(), QLatin1String(c.title));
        EXPECT_TRUE(m_frontend.lastText().contains(blocked + QStringLiteral("/TALU.log "))) << m_frontend.lastText().toStdString();
        EXPECT_TRUE(m_frontend.lastText().contains(QString::fromUtf8(c.phrase))) << m_frontend.lastText().toStdString();
        EXPECT_FALSE(m_frontend.lastText().contains(QStringLiteral("Erzeugen/Öffnen")));
        // On standard error each lost line comes with the path of the log it was meant for.
        for (const char* line : {"/TALU.log: ", " lost line", "/Internal.log: ", " Can't X", "/RxTx.log: ", " third"})
            EXPECT_TRUE(errors.contains(QLatin1String(line))) << line << "\n" << errors.toStdString();

        // The folder takes lines again; the next failure is a new problem,
        // shown once a minute has passed since the last showing.
        for (const qint64 afterSecs : {10, 61}) {
            QFile::remove(blocked);
            ASSERT_TRUE(QDir().mkpath(blocked));
            // This write succeeds and so ends the problem; without it the next failure would still
            // belong to the old one.
            logMain(QStringLiteral("written"));
            // Ends the period before the folder is removed, so the next line has to open the path
            // again and fails.
            flushLogs();
            ASSERT_TRUE(QDir(blocked).removeRecursively());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            clock.advanceSecs(afterSecs);
            testing::internal::CaptureStderr();
            logMain(QStringLiteral("lost again"));
            const QString again = QString::fromStdString(testing::internal::GetCapturedStderr());
            EXPECT_TRUE(again.contains(QStringLiteral(" lost again"))) << again.toStdString();
        }
        // Of the two new failures, the one after 10 s is held back and the one after 71 s is
        // shown, which adds one message to the first.
        EXPECT_EQ(m_frontend.messageCount(), before + 2);
    }
    // Other tests expect German texts, and the language is shared by the whole program.
    setCurrentLanguage(Language::German);
    QFile::remove(blocked);
}

// A disk that takes only part of a write refuses the rest: the message names
// why, in the chosen language, where QFile alone says "Unknown error".
TEST_F(LogTest, AWriteTheDiskTakesOnlyPartOfNamesTheCause)
{
    const struct {
        Language language;
        const char* phrase;
    } cases[] = {{Language::English, "cannot be written: File too large."},
                 {Language::German, "kann nicht geschrieben werden: Datei zu groß."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phrase);
        // Lets the second language show its own message although the same log failed just before.
        resetRepeatedErrorLines();
        setCurrentLanguage(c.language);
        writeLog(QStringLiteral("RxTx"), QStringLiteral("first"));
        flushLogs();
        // Measured after the flush, so the limit leaves room for exactly 10 more bytes, less than
        // the next line needs.
        const qint64 size = QFileInfo(logFilePath(QStringLiteral("RxTx"))).size();
        {
            const FileSizeLimit full(rlim_t(size + 10));
            writeLog(QStringLiteral("RxTx"), QStringLiteral("a line far longer than the room left"));
            // Has to stand inside the block: the line is only gathered until now, and after the
            // block the disk would take all of it.
            flushLogs();
        }
        EXPECT_TRUE(m_frontend.lastText().contains(QString::fromUtf8(c.phrase))) << m_frontend.lastText().toStdString();
        // The failed write can leave half a line, so the next round starts with a new file.
        QFile::remove(logFilePath(QStringLiteral("RxTx")));
    }
    setCurrentLanguage(Language::German);
}

TEST_F(LogTest, BeforeTheLogFolderIsSetALineGoesIntoAMessageBox)
{
    // Without a folder there is no file to write to; the line goes to the frontend under the log's
    // name.
    configureLogging(LogConfig{});
    writeLog(QStringLiteral("UDP"), QStringLiteral("early"));
    EXPECT_EQ(m_frontend.lastTitle(), QStringLiteral("UDP"));
    EXPECT_TRUE(m_frontend.lastText().endsWith(QStringLiteral(" early")));
    const int shown = m_frontend.messageCount();
    // The main log's name is missing from the empty configuration as well, so this line shows no
    // message.
    logMain(QStringLiteral("nothing while the main log has no name"));
    EXPECT_EQ(m_frontend.messageCount(), shown);
}

TEST_F(LogTest, AHeadlessMessageIsWrittenIntoTheMainLog)
{
    showMessage(QStringLiteral("Port belegt\r\nBitte prüfen"), MessageStyle::Warning, QStringLiteral("Netzwerk"));
    // The message is one entry although its text has two lines, and it is shown once, not again
    // for the log.
    const QStringList all = lines(QStringLiteral("TALU"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].endsWith(QStringLiteral(" Meldung Netzwerk: Port belegt<CR><LF>Bitte prüfen")))
        << all[0].toStdString();
    EXPECT_EQ(m_frontend.messageCount(), 1);
}

TEST_F(LogTest, ReportFailureWritesTheOperationAndTheError)
{
    // A negative number appears as its 32-bit two's complement.
    const Error error{-2147467259, QStringLiteral("Unspecified error"), QStringLiteral("QFile")};
    // 2 to the power of 32 minus 2147467259 is 2147500037, which is 80004005 in hex.
    reportFailure(QStringLiteral("Can't StoreEntry"), error);
    EXPECT_TRUE(log(QStringLiteral("Internal"))
                    .contains(QStringLiteral(" Can't StoreEntry: Unspecified error ($80004005), Source QFile\r\n")));
    // An empty error keeps the brackets and the source label; the number is in hex without leading
    // zeros.
    EXPECT_EQ(Error{}.describe(), QStringLiteral(" ($0), Source "));
    EXPECT_EQ((Error{0x35, QStringLiteral("File not found"), QStringLiteral("QFile")}.describe()),
              QStringLiteral("File not found ($35), Source QFile"));
    // Running out of memory has a number and a text of its own. The other exception keeps its
    // what() text and gets the general number.
    EXPECT_EQ(Error::fromException(std::bad_alloc()).describe(), QStringLiteral("Out of memory ($7), Source C++"));
    EXPECT_EQ(Error::fromException(std::runtime_error("boom")).describe(),
              QStringLiteral("boom ($80004005), Source C++"));
    EXPECT_EQ(Error::fromErrno(ENOENT, QStringLiteral("open")).number, ENOENT);

    const Result<QString> value(QStringLiteral("x"));
    const Result<QString> failed(error);
    // A Status made without an error is a success; with one it is false, as a Result is.
    const Status done;
    const Status notDone(error);
    EXPECT_TRUE(value && done);
    EXPECT_EQ(*value, QStringLiteral("x"));
    EXPECT_FALSE(failed || notDone);
    EXPECT_EQ(failed.error(), error);
    EXPECT_EQ(notDone.error(), error);
    EXPECT_EQ(failed.valueOr(QStringLiteral("y")), QStringLiteral("y"));
}

// A flood of one failure writes a few lines and then one summary a minute,
// to the internal log and to standard error alike; other kinds go on.
TEST_F(LogTest, RepeatedErrorLinesAreSummedUpPerMinute)
{
    FakeClock clock;
    setErrorLineClock(&clock);
    // The texts differ only in the hex number at their end and must still count as one kind of
    // error.
    for (int i = 0; i < 10000; ++i) {
        reportError(QStringLiteral("[U] Invalid message format, delimiter missing: ") + QString::number(i, 16));
        clock.advanceMs(5);  // 50 s in all
    }
    reportError(QStringLiteral("Can't StoreEntry: disk full"));
    QString internal = log(QStringLiteral("Internal"));
    // The summary below counts 9990 of the 10000 calls, so 10 were written out in full. The other
    // kind of error gets through in the middle of the flood.
    EXPECT_EQ(internal.count(QStringLiteral("delimiter missing")), RepeatedErrorLinesPerMinute);
    EXPECT_TRUE(internal.contains(QStringLiteral("Can't StoreEntry: disk full")));
    EXPECT_FALSE(internal.contains(QStringLiteral("repeated")));

    // 50 s and 11 s make 61 s, so the minute is over and the flush writes the summary, with dots
    // in place of the changing number.
    clock.advanceSecs(11);
    flushRepeatedErrorLines();
    internal = log(QStringLiteral("Internal"));
    EXPECT_TRUE(internal.contains(QStringLiteral(" [U] Invalid message format, delimiter missing: ... repeated 9990 "
                                                 "times in the last minute")))
        << internal.toStdString();
    EXPECT_EQ(internal.count(QStringLiteral("repeated")), 1);

    // The next minute starts afresh.
    reportError(QStringLiteral("[U] Invalid message format, delimiter missing: 00"));
    // The flood wrote its numbers without leading zeros, so 00 can only come from the new line.
    EXPECT_EQ(log(QStringLiteral("Internal")).count(QStringLiteral("delimiter missing: 00")), 1);
}

TEST_F(LogTest, ArchiveIsCappedOldestFirst)
{
    const QString archive = loggingConfig().archiveFolder;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    // Five archived logs of 1000 bytes each, changed one day apart from 1 to 5 January.
    for (int i = 0; i < 5; ++i) {
        QFile file(archive + QStringLiteral("/RxTx 2026010%1 000000.log").arg(i + 1));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
        file.flush();
        ASSERT_TRUE(file.setFileTime(start.addDays(i), QFileDevice::FileModificationTime));
    }
    QFile other(archive + QStringLiteral("/notes.txt"));  // not an archived log: left alone
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(QByteArray(5000, 'n'));
    other.close();

    LogConfig config = loggingConfig();
    // Beside the file rotated now, 2500 bytes remain: two old logs take 2000, a third would make
    // it 3000. The 5000 bytes of the text file don't count.
    config.archiveLimitBytes = LogRotationSize + 1 + 2500;  // the file rotated now and two old ones
    configureLogging(config);
    const QString path = logFilePath(QStringLiteral("RxTx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(LogRotationSize + 1, 'y'));
    file.close();
    // Finds the log over the limit, so this one line both archives it and trims the archive.
    writeLog(QStringLiteral("RxTx"), QStringLiteral("after"));

    const QStringList left = QDir(archive).entryList(QDir::Files, QDir::Name);
    // The logs of 1 to 3 January are gone. Left are the two newest old ones, the log just archived
    // and the text file.
    ASSERT_EQ(left.size(), 4) << left.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(left[0], QStringLiteral("RxTx 20260104 000000.log"));
    EXPECT_EQ(left[1], QStringLiteral("RxTx 20260105 000000.log"));
    EXPECT_TRUE(left[2].startsWith(QStringLiteral("RxTx 20")));
    EXPECT_EQ(left[3], QStringLiteral("notes.txt"));
    // A limit of 0 removes the remaining archived logs. The result is how many were removed, 3, so
    // the text file again isn't one of them.
    EXPECT_EQ(pruneLogArchive(archive, 0), 3);
}

}  // namespace
