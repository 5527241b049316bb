/*
 * Runs the built icacls program as a separate process and judges it by exit code, standard output
 * and the permission bits it leaves behind. Each test gets two fresh temporary folders: one the
 * program is pointed at, and one outside it that must stay untouched. The files start with mode
 * 0600, so a granted right shows up as added group bits.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kIcacls = QStringLiteral(TALU_BUILT_PROGRAMS "/icacls");

struct ToolRun {
    int exitCode = -1;
    QString output;
};

// No shell is involved, so a star in a pattern reaches the program unexpanded. Only standard
// output is returned; text on standard error does not count as output in the checks.
ToolRun icacls(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(kIcacls, arguments);
    process.waitForFinished();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// Uses lstat, so a symbolic link would report its own mode and not that of its target. The
// structure starts zeroed, so a path that can't be read gives 0, which matches none of the
// expected modes.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// The mode is set with chmod after creation because the process umask would otherwise have a say
// in it. A failed ASSERT leaves only this helper, but gtest then skips the test body when the
// helper was called from SetUp.
void makeFile(const QString& path, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.close();
    chmod(QFile::encodeName(path).constData(), mode);
}

class IcaclsStandInTest : public testing::Test {
protected:
    // Both folders get one file at the top and one a level below, so depth and escape can be told
    // apart by looking at single files.
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_inside.path()).mkpath(QStringLiteral("sub")));
        makeFile(inside(QStringLiteral("a.log")), 0600);
        makeFile(inside(QStringLiteral("sub/b.log")), 0600);
        makeFile(outside(QStringLiteral("secret.log")), 0600);
        ASSERT_TRUE(QDir(m_outside.path()).mkpath(QStringLiteral("dir")));
        makeFile(outside(QStringLiteral("dir/c.log")), 0600);
    }
    QString inside(const QString& name) const { return m_inside.filePath(name); }
    QString outside(const QString& name) const { return m_outside.filePath(name); }
    QString pattern() const { return m_inside.path() + QStringLiteral("/*.log"); }

    QTemporaryDir m_inside;
    QTemporaryDir m_outside;
};

TEST_F(IcaclsStandInTest, LinksOutOfTheFolderAreNeverFollowed)
{
    // Three ways out of the folder: a symbolic link to a file, one to a folder below sub, and a
    // hard link. The hard link shares its inode with secret.log, so a change made through hard.log
    // would show in the mode of secret.log.
    QFile::link(outside(QStringLiteral("secret.log")), inside(QStringLiteral("link.log")));
    QFile::link(outside(QStringLiteral("dir")), inside(QStringLiteral("sub/linked")));
    link(QFile::encodeName(outside(QStringLiteral("secret.log"))).constData(),
         QFile::encodeName(inside(QStringLiteral("hard.log"))).constData());

    const ToolRun run = icacls({pattern(), QStringLiteral("/grant:r"), QStringLiteral("*S-1-5-32-545:f"),
                            QStringLiteral("/T"), QStringLiteral("/Q"), QStringLiteral("/C")});
    // The two are a.log and sub/b.log. The links are neither processed nor counted as failures.
    EXPECT_EQ(run.output, QStringLiteral("Successfully processed 2 files; Failed processing 0 files\n"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(modeOf(outside(QStringLiteral("secret.log"))), 0600u);
    EXPECT_EQ(modeOf(outside(QStringLiteral("dir/c.log"))), 0600u);
    EXPECT_EQ(modeOf(inside(QStringLiteral("sub/b.log"))), 0660u);
}

TEST_F(IcaclsStandInTest, SwitchesDecideDepthAndRights)
{
    // Without /T only the top folder is searched, and without /Q each file is named before the
    // summary. The right r adds group read, 0600 to 0640, while f and M below add read and write,
    // 0600 to 0660.
    ToolRun run = icacls({pattern(), QStringLiteral("/grant"), QStringLiteral("*S-1-5-32-545:r")});
    EXPECT_EQ(run.output, QStringLiteral("processed file: ") + inside(QStringLiteral("a.log"))
                              + QStringLiteral("\nSuccessfully processed 1 files; Failed processing 0 files\n"));
    EXPECT_EQ(modeOf(inside(QStringLiteral("a.log"))), 0640u);
    EXPECT_EQ(modeOf(inside(QStringLiteral("sub/b.log"))), 0600u);

    // A folder that does not exist holds nothing; the folder itself stands for all its entries.
    run = icacls({m_inside.path() + QStringLiteral("/gone/*.log"), QStringLiteral("/grant:r"),
                  QStringLiteral("*S-1-5-32-545:f"), QStringLiteral("/Q")});
    EXPECT_EQ(run.output, QStringLiteral("Successfully processed 0 files; Failed processing 0 files\n"));
    // This call also shows that the star before the identifier may be left out and that switches
    // may be in lower case.
    run = icacls({m_inside.path() + QStringLiteral("/sub"), QStringLiteral("/grant:r"),
                  QStringLiteral("S-1-5-32-545:M"), QStringLiteral("/q")});
    EXPECT_EQ(run.output, QStringLiteral("Successfully processed 1 files; Failed processing 0 files\n"));
    EXPECT_EQ(modeOf(inside(QStringLiteral("sub/b.log"))), 0660u);
}

TEST_F(IcaclsStandInTest, BadCommandLinesChangeNothing)
{
    const QString grant = QStringLiteral("*S-1-5-32-545:f");
    // In order: no arguments, no switch, /grant without a value, a value without rights, unknown
    // rights, an unknown identifier, /grant given twice, an unknown switch, and a stray second
    // pattern.
    const QList<QStringList> cases = {
        {},
        {pattern()},
        {pattern(), QStringLiteral("/grant")},
        {pattern(), QStringLiteral("/grant"), QStringLiteral("*S-1-5-32-545")},
        {pattern(), QStringLiteral("/grant"), QStringLiteral("*S-1-5-32-545:zz")},
        {pattern(), QStringLiteral("/grant"), QStringLiteral("*S-1-5-32-999:f")},
        {pattern(), QStringLiteral("/grant"), grant, QStringLiteral("/grant"), grant},
        {pattern(), QStringLiteral("/grant"), grant, QStringLiteral("-rf")},
        {pattern(), QStringLiteral("/grant"), grant, QStringLiteral("x/*.log\"")},
    };
    for (const QStringList& arguments : cases) {
        const ToolRun run = icacls(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    }
    // Checked once after the loop: a change made by one of the cases would still be visible here,
    // since nothing resets the mode in between.
    EXPECT_EQ(modeOf(inside(QStringLiteral("a.log"))), 0600u);
}

}  // namespace
