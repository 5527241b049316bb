#include "quillon/GrantSpec.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of the built programs comes from a macro that the build must define as a string
// literal.
const QString kPrograms = QStringLiteral(TALU_BUILT_PROGRAMS);

TEST(QuillonTest, CommandLinesAndTheGrantTheyStart)
{
    const std::string grant = " /grant *S-1-5-32-545:f";
    const struct {
        std::string text;
        std::string parameters;  // empty: nothing is started
    } cases[] = {
        {"", ""},
        {"/s *S-1-5-32-544 /r m", ""},
        {"/x 1 /y /", ""},
        {"/D \"/data/TALU/*.log\"", ""},
        {"/d", ""},
        {"/d   ", ""},
        {"/d \"/data/Kestrova GmbH/TALU/*.log\"", "\"/data/Kestrova GmbH/TALU/*.log\"" + grant + " /C /T"},
        {"/d /data/TALU/*.log", "\"/data/TALU/*.log\"" + grant + " /C /T"},
        {"/d \"/data/x\" /f /home/u/a b.log", "\"/home/u/a b.log\"" + grant},
        {"/f /home/u/a.log /d \"/data/x\"", "\"/data/x\"" + grant + " /C /T"},
        {"/s *S-1-5-32-544 /r m /f /home/u/a.log", "\"/home/u/a.log\" /grant *S-1-5-32-544:m"},
        {"junk /d \"/data/*.log\" /q extra", "\"/data/*.log\"" + grant + " /C /T"},
        {"/f \"/data/a.log\"", "\"\"/data/a.log\"\"" + grant},
        {"/d \"/da ta/a\";$(id) /s x/*.log\"", "\"/da ta/a\";$(id) /s x/*.log\"" + grant + " /C /T"},
        {"/d -rf", "\"-rf\"" + grant + " /C /T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(icaclsParameters(parseGrantSpec(c.text)), c.parameters) << c.text;
}

TEST(QuillonTest, TheStandInGetsThePathAsOneArgument)
{
    const GrantSpec spec = parseGrantSpec(argumentText({"/d", "/da ta/a\";$(id) -x/*.log"}));
    EXPECT_EQ(spec.mode, GrantMode::Directory);
    EXPECT_EQ(icaclsArguments(spec),
              (std::vector<std::string>{"/da ta/a\";$(id) -x/*.log", "/grant", "*S-1-5-32-545:f", "/C", "/T"}));
    EXPECT_EQ(argumentText({"/d", "\"/a b/*.log\"", "/s", "*S-1"}), "/d \"/a b/*.log\" /s *S-1");
    EXPECT_TRUE(icaclsArguments(parseGrantSpec("")).empty());
}

TEST(QuillonTest, LongCommandLinesEndCleanly)
{
    EXPECT_TRUE(icaclsArguments(parseGrantSpec(std::string(100 * 1024, '/'))).empty());
    EXPECT_TRUE(icaclsArguments(parseGrantSpec(std::string(100 * 1024, '"'))).empty());
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "/x a ";
    EXPECT_TRUE(icaclsArguments(parseGrantSpec(many)).empty());
    const GrantSpec longPath = parseGrantSpec("/d " + std::string(100 * 1024, 'a'));
    EXPECT_EQ(longPath.directoryPath.size(), 100u * 1024u);
}

// The real program: started as Talu starts it, it has the stand-in grant the
// users group access to the pattern's files in the folder and below.
TEST(QuillonTest, TheProgramGrantsThePatternsFiles)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillon test XXXXXX"));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("sub")));
    const QString nested = folder.filePath(QStringLiteral("sub/a.log"));
    const QString other = folder.filePath(QStringLiteral("a.txt"));
    for (const QString& path : {nested, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        chmod(QFile::encodeName(path).constData(), 0600);
    }
    auto mode = [](const QString& path) {
        struct stat info {};
        stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    };
    QProcess quillon;
    quillon.start(kPrograms + QStringLiteral("/quillon"),
                  {QStringLiteral("/d"), folder.path() + QStringLiteral("/*.log")});
    ASSERT_TRUE(quillon.waitForFinished());
    EXPECT_EQ(quillon.exitCode(), 0);
    EXPECT_TRUE(quillon.readAll().isEmpty());
    if (geteuid() == 0) {  // joining the users group needs root
        EXPECT_TRUE(waitUntil([&] { return mode(nested) == 0660; })) << std::oct << mode(nested);
    }
    EXPECT_EQ(mode(other), 0600u);
}

}  // namespace
