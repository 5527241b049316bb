#include "TaluProcess.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kMarker = QStringLiteral("Wiesenweg-7");

// A headless start on free ports (the TCP/UDP numbers are hexadecimal; 0: any).
void useFreePorts(const TaluHome& home)
{
    for (const char* key : {"Network/Port", "Network/AnswerPort", "Network/CallBackPort"})
        home.setSetting(1, QLatin1String(key), QStringLiteral("0"));
}

TEST(FilesAtRestTest, ClearSecretsAreProtectedAtAHeadlessStartAndNoFileIsOpenToOthers)
{
    TaluHome home;
    useFreePorts(home);
    home.setSetting(1, QStringLiteral("Network/AesPhrase"), kMarker);
    home.setSetting(1, QStringLiteral("DataBase/Password"), kMarker + QStringLiteral("-db"));
    ::chmod(QFile::encodeName(home.settingsFile()).constData(), 0644);  // as an older version left it
    const mode_t previousMask = ::umask(022);
    TaluProcess talu(home);
    talu.start();
    ::umask(previousMask);
    ASSERT_TRUE(talu.waitUntilRunning()) << talu.standardError().toStdString();
    EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();

    QFile settings(home.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray stored = settings.readAll();
    EXPECT_FALSE(stored.contains(kMarker.toUtf8())) << stored.toStdString();
    EXPECT_FALSE(home.setting(1, QStringLiteral("Network/AesPhrase")).isEmpty());
    EXPECT_FALSE(home.setting(1, QStringLiteral("DataBase/Password")).isEmpty());
    EXPECT_TRUE(home.readLog(QStringLiteral("TALU")).contains(QStringLiteral("Network/AesPhrase")));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(home.settingsFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the settings can hold secrets";
    int checked = 0;
    QDirIterator files(home.dataFolder(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IRWXO, 0u) << path.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

}  // namespace
