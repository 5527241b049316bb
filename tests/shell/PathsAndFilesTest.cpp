#include "shell/Files.h"
#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Language.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathsAndFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        installFrontend(&m_frontend);
        setProgramFolderForTests(m_programFolder.path());
        QDir().mkpath(programDataFolder());
    }
    void TearDown() override
    {
        setProgramFolderForTests(QString());
        installFrontend(nullptr);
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
    EXPECT_EQ(programDataFolder(), data + QStringLiteral("/Kestrova GmbH/TALU"));
    EXPECT_EQ(expandPathMacros(QStringLiteral("$appdatapath/Export;$AppPath/x.bat;$WINPATH;$Win32Path")),
              programDataFolder() + QStringLiteral("/Export;") + m_programFolder.path()
                  + QStringLiteral("/x.bat;/usr;/usr/bin"));
}

TEST_F(PathsAndFilesTest, SetProgramDataDirMovesAnOldFolderFromTheProgramFolder)
{
    const QString old = m_programFolder.path() + QStringLiteral("/Export");
    ASSERT_TRUE(QDir().mkpath(old));
    writeFile(old + QStringLiteral("/devices.csv"), "kept");

    const DataDir moved = setProgramDataDir(QStringLiteral("Export"));
    EXPECT_EQ(moved.result, DataDirResult::Moved);
    EXPECT_EQ(moved.path, programDataFolder() + QStringLiteral("/Export"));
    EXPECT_EQ(readTextFile(moved.path + QStringLiteral("/devices.csv"), false), QStringLiteral("kept"));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU"))
                    .contains(QStringLiteral("Moved folder '") + old + QStringLiteral("' to '") + moved.path
                              + QStringLiteral("'")));

    EXPECT_EQ(setProgramDataDir(QStringLiteral("Export")).result, DataDirResult::Existing);
    EXPECT_EQ(setProgramDataDir(QStringLiteral("Bat")).result, DataDirResult::Created);
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU"))
                    .contains(QStringLiteral("Unterverzeichnis ") + programDataFolder() + QStringLiteral("/Bat angelegt")));
}

TEST_F(PathsAndFilesTest, EnsureFolderThatCannotBeMadeWarns)
{
    const QString blocked = m_programFolder.path() + QStringLiteral("/file");
    writeFile(blocked, "x");
    EXPECT_FALSE(ensureFolder(blocked + QStringLiteral("/sub"), true));
    EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Critical);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("ACHTUNG !\r\nDas Verzeichnis '") + blocked
                                         + QStringLiteral("/sub' \r\nkann weder gefunden noch angelegt werden: Kein Verzeichnis"));
    setCurrentLanguage(Language::English);
    EXPECT_FALSE(ensureFolder(blocked + QStringLiteral("/sub"), true));
    setCurrentLanguage(Language::German);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("ATTENTION !\r\nThe folder '") + blocked
                                         + QStringLiteral("/sub' \r\ncan neither be found nor created: Not a directory"));
}

TEST_F(PathsAndFilesTest, ReadPathSettingFallsBackWhenTheStoredFolderIsGone)
{
    EXPECT_EQ(readPathSetting(ShellKeys::InstallPath, m_programFolder.path()), m_programFolder.path());
    EXPECT_EQ(readPathSetting(ShellKeys::InstallPath, QString()), programDataFolder());
    writeSetting(ShellKeys::InstallPath, QStringLiteral("/nowhere/at/all/talu"));
    EXPECT_EQ(readPathSetting(ShellKeys::InstallPath, m_programFolder.path()), m_programFolder.path());
    EXPECT_EQ(readPathSetting(ShellKeys::InstallPath, QStringLiteral("/also/gone")), programDataFolder());
    writeSetting(ShellKeys::InstallPath, m_programFolder.path() + QStringLiteral("/talu"));
    EXPECT_EQ(readPathSetting(ShellKeys::InstallPath, QStringLiteral("/x")), m_programFolder.path());
}

TEST_F(PathsAndFilesTest, PathSplitting)
{
    EXPECT_EQ(fileNameOf(QStringLiteral("/a/b/RxTx.log")), QStringLiteral("RxTx.log"));
    EXPECT_EQ(folderOf(QStringLiteral("/a/b/RxTx.log")), QStringLiteral("/a/b"));
    EXPECT_EQ(baseNameOf(QStringLiteral("/a/b.c/RxTx.old.log")), QStringLiteral("RxTx.old"));
    EXPECT_EQ(extensionOf(QStringLiteral("/a/RxTx.log")), QStringLiteral("log"));
    EXPECT_EQ(fileNameOf(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(extensionOf(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(singleQuoted(QStringLiteral("x")), QStringLiteral("'x'"));
    EXPECT_EQ(singleQuoted(QStringLiteral("'x")), QStringLiteral("'x"));
}

TEST_F(PathsAndFilesTest, FileHelpersReadWriteAndReport)
{
    const QString path = m_programFolder.path() + QStringLiteral("/list.txt");
    EXPECT_EQ(readTextFile(path, true), QStringLiteral("\r\n"));
    EXPECT_TRUE(appendLine(path, QStringLiteral("eins")));
    EXPECT_TRUE(appendLine(path, QStringLiteral("zwei")));
    EXPECT_EQ(readTextFile(path, false), QStringLiteral("eins\r\nzwei"));
    EXPECT_EQ(readTextFile(path, true), QStringLiteral("eins\r\nzwei\r\n"));
    EXPECT_EQ(fileSize(path), 12);

    EXPECT_TRUE(writeTextFile(path, QStringLiteral("neu")));
    EXPECT_EQ(readTextFile(path, false), QStringLiteral("neu"));
    EXPECT_TRUE(fileExists(path));
    EXPECT_FALSE(fileExists(m_programFolder.path()));
    EXPECT_TRUE(folderExists(path));
    EXPECT_FALSE(folderExists(QString()));
    EXPECT_NE(volumeSerialOf(path), 0u);
    EXPECT_EQ(volumeSerialOf(QStringLiteral("/no/such/path")), 0u);

    EXPECT_FALSE(renameFile(path + QStringLiteral(".missing"), path + QStringLiteral(".new")));
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("Internal"))
                    .contains(QStringLiteral("Can't rename ") + path + QStringLiteral(".missing to ")));
    EXPECT_FALSE(deleteFile(path + QStringLiteral(".missing")));
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("Internal"))
                    .contains(QStringLiteral("Can't delete ") + path + QStringLiteral(".missing: ")));
    EXPECT_TRUE(deleteFile(path));

    EXPECT_FALSE(appendLine(m_programFolder.path() + QStringLiteral("/no/such/folder.txt"), QStringLiteral("x")));
    EXPECT_TRUE(m_frontend.lastText().startsWith(QStringLiteral("Die Datei ") + m_programFolder.path()
                                                 + QStringLiteral("/no/such/folder.txt kann nicht geschrieben werden: "
                                                                  "Datei oder Verzeichnis nicht vorhanden.")))
        << m_frontend.lastText().toStdString();
}

}  // namespace
