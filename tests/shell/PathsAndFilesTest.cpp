/*
 * Checks where the program keeps its data and how it reads, writes, renames and deletes files. A
 * temporary folder takes the place of the program folder, so folders can be created or moved
 * beside the "program" without touching a real installation. The tests follow a path from macro,
 * setting or old location to the folder finally used. Failures are looked for in three places: the
 * return value, the internal log and the message box of the frontend.
 */
#include "shell/Files.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathsAndFilesTest : public testing::Test {
protected:
    // The environment is reset first, and the data folder is created last, after the paths it may
    // depend on are in place.
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        InstallFrontend(&m_frontend);
        SetProgramFolderForTests(m_programFolder.path());
        QDir().mkpath(ProgramDataFolder());
    }
    // Both globals refer to members of the fixture, so they are taken back before the members are
    // destroyed and the temporary folder is deleted.
    void TearDown() override
    {
        SetProgramFolderForTests(QString());
        InstallFrontend(nullptr);
    }

    // The file is flushed and closed when the local object goes out of scope, so the content is
    // complete when the helper returns.
    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    HeadlessFrontend m_frontend;
    QTemporaryDir m_programFolder;
};

TEST_F(PathsAndFilesTest, DataFolderFollowsTheInstance)
{
    const QString data = TestEnvironment::instance().dataHome();
    EXPECT_EQ(ProgramDataFolder(), data + QStringLiteral("/Kestrova GmbH/TALU"));
    // The macros are written in lower, mixed and upper case, and all four are replaced, also when
    // several stand in one text.
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("$appdatapath/Export;$AppPath/x.bat;$WINPATH;$Win32Path")),
              ProgramDataFolder() + QStringLiteral("/Export;") + m_programFolder.path()
                  + QStringLiteral("/x.bat;/usr;/usr/bin"));
}

TEST_F(PathsAndFilesTest, SetProgramDataDirMovesAnOldFolderFromTheProgramFolder)
{
    const QString old = m_programFolder.path() + QStringLiteral("/Export");
    ASSERT_TRUE(QDir().mkpath(old));
    writeFile(old + QStringLiteral("/devices.csv"), "kept");

    // A folder of that name beside the program is moved with its content when the data folder has
    // none yet. The result tells the caller which case applied; the same call again finds the
    // folder in place and gives Existing, and a name found in neither place gives Created.
    const DataDir moved = SetProgramDataDir(QStringLiteral("Export"));
    EXPECT_EQ(moved.result, DataDirResult::Moved);
    EXPECT_EQ(moved.path, ProgramDataFolder() + QStringLiteral("/Export"));
    EXPECT_EQ(ReadEntireFileToString(moved.path + QStringLiteral("/devices.csv"), false), QStringLiteral("kept"));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU"))
                    .contains(QStringLiteral("Moved folder '") + old + QStringLiteral("' to '") + moved.path
                              + QStringLiteral("'")));

    EXPECT_EQ(SetProgramDataDir(QStringLiteral("Export")).result, DataDirResult::Existing);
    EXPECT_EQ(SetProgramDataDir(QStringLiteral("Bat")).result, DataDirResult::Created);
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU"))
                    .contains(QStringLiteral("Unterverzeichnis ") + ProgramDataFolder() + QStringLiteral("/Bat angelegt")));
}

TEST_F(PathsAndFilesTest, EnsureFolderThatCannotBeMadeWarns)
{
    // A folder can't be made below a regular file, whatever rights the test runs with, so the
    // failure is certain.
    const QString blocked = m_programFolder.path() + QStringLiteral("/file");
    writeFile(blocked, "x");
    EXPECT_FALSE(EnsureFolder(blocked + QStringLiteral("/sub"), true));
    EXPECT_EQ(m_frontend.lastStyle(), 16);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("ACHTUNG !\r\nDas Verzeichnis '") + blocked
                                         + QStringLiteral("/sub' \r\nkann weder gefunden noch angelegt werden !"));
}

TEST_F(PathsAndFilesTest, GetPathSettingFallsBackWhenTheStoredFolderIsGone)
{
    // The order is the stored folder, then the given default, then the data folder. A candidate is
    // passed over when it is empty or doesn't exist.
    EXPECT_EQ(GetPathSetting(QStringLiteral("Install"), m_programFolder.path()), m_programFolder.path());
    EXPECT_EQ(GetPathSetting(QStringLiteral("Install"), QString()), ProgramDataFolder());
    SavePathSetting(QStringLiteral("Install"), QStringLiteral("/nowhere/at/all/talu"));
    EXPECT_EQ(GetPathSetting(QStringLiteral("Install"), m_programFolder.path()), m_programFolder.path());
    EXPECT_EQ(GetPathSetting(QStringLiteral("Install"), QStringLiteral("/also/gone")), ProgramDataFolder());
    // The stored value names something inside the folder, and its last part is dropped:
    // "<folder>/talu" gives "<folder>", although no talu exists there.
    SavePathSetting(QStringLiteral("Install"), m_programFolder.path() + QStringLiteral("/talu"));
    EXPECT_EQ(GetPathSetting(QStringLiteral("Install"), QStringLiteral("/x")), m_programFolder.path());
}

TEST_F(PathsAndFilesTest, PathSplitting)
{
    EXPECT_EQ(FileNameOf(QStringLiteral("/a/b/RxTx.log")), QStringLiteral("RxTx.log"));
    EXPECT_EQ(FolderOf(QStringLiteral("/a/b/RxTx.log")), QStringLiteral("/a/b"));
    // Only the last dot of the file name counts. The one in the folder b.c is ignored, and "old"
    // stays part of the base name.
    EXPECT_EQ(BaseNameOf(QStringLiteral("/a/b.c/RxTx.old.log")), QStringLiteral("RxTx.old"));
    EXPECT_EQ(ExtensionOf(QStringLiteral("/a/RxTx.log")), QStringLiteral("log"));
    EXPECT_EQ(FileNameOf(QStringLiteral("plain")), QStringLiteral("plain"));
    // A name without a dot comes back whole, so a caller can't take the result as proof that there
    // is an extension.
    EXPECT_EQ(ExtensionOf(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(SingleQuoted(QStringLiteral("x")), QStringLiteral("'x'"));
    // Text that already begins with a quote is returned as it is, even if the closing one is
    // absent.
    EXPECT_EQ(SingleQuoted(QStringLiteral("'x")), QStringLiteral("'x"));
}

TEST_F(PathsAndFilesTest, FileHelpersReadWriteAndReport)
{
    const QString path = m_programFolder.path() + QStringLiteral("/list.txt");
    // With true the result ends with a line break, with false a final one is removed. A missing
    // file reads as empty text, which leaves just the line break.
    EXPECT_EQ(ReadEntireFileToString(path, true), QStringLiteral("\r\n"));
    // The first call creates the file. Each line takes its text plus CR LF, so two words of four
    // letters give 2 * (4 + 2) = 12 bytes below.
    EXPECT_TRUE(AppendLine(path, QStringLiteral("eins")));
    EXPECT_TRUE(AppendLine(path, QStringLiteral("zwei")));
    EXPECT_EQ(ReadEntireFileToString(path, false), QStringLiteral("eins\r\nzwei"));
    EXPECT_EQ(ReadEntireFileToString(path, true), QStringLiteral("eins\r\nzwei\r\n"));
    EXPECT_EQ(FileSize(path), 12);

    // Replaces the whole content, unlike AppendLine.
    EXPECT_TRUE(WriteTextFile(path, QStringLiteral("neu")));
    EXPECT_EQ(ReadEntireFileToString(path, false), QStringLiteral("neu"));
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(FileExists(m_programFolder.path()));
    // True for the path of a file as well, so FileExists is the call that tells a file from a
    // folder.
    EXPECT_TRUE(FolderExists(path));
    EXPECT_FALSE(FolderExists(QString()));
    EXPECT_NE(VolumeSerialOf(path), 0u);
    // 0 means that no volume could be found for the path.
    EXPECT_EQ(VolumeSerialOf(QStringLiteral("/no/such/path")), 0u);

    // A failed rename or delete returns false and leaves a line with the path in the internal log.
    EXPECT_FALSE(RenameFile(path + QStringLiteral(".missing"), path + QStringLiteral(".new")));
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("Internal"))
                    .contains(QStringLiteral("Can't rename ") + path + QStringLiteral(".missing to ")));
    EXPECT_FALSE(DeleteFile(path + QStringLiteral(".missing")));
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("Internal"))
                    .contains(QStringLiteral("Can't delete ") + path + QStringLiteral(".missing: ")));
    EXPECT_TRUE(DeleteFile(path));

    // The missing folder is not created on the way. Unlike rename and delete, a failed open is
    // looked for in the message box here.
    EXPECT_FALSE(AppendLine(m_programFolder.path() + QStringLiteral("/no/such/folder.txt"), QStringLiteral("x")));
    EXPECT_TRUE(m_frontend.lastText().contains(QStringLiteral("der Datei ") + m_programFolder.path()
                                               + QStringLiteral("/no/such/folder.txt aufgetreten")));
}

}  // namespace
