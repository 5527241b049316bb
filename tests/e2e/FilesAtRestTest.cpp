/*
 * Starts TALU as a separate process and checks what it leaves on disk. The first test stores
 * secrets in the clear, sends a report and a query through the device tool, stops the program and
 * then examines logs, settings and file modes. The second mounts SmallDisk over the config folder,
 * lets one export succeed, fills the disk and compares export and settings with their state
 * before. In both, settings are written before the start and the final checks follow terminate(),
 * when the process has ended.
 */
#include "TaluProcess.h"

#include "support/WaitUntil.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Serves as link phrase and, with "-db" appended, as database password, so one search of the
// settings file finds either of them in the clear.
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
    const QString port = QString::number(freeLinkPort());
    // Replaces the 0 from useFreePorts, because the device tool needs a number known before the
    // start. The setting is hexadecimal, the tool's argument decimal: 50000 is stored as "C350".
    home.setSetting(1, QStringLiteral("Network/Port"), QString::number(port.toInt(), 16).toUpper());
    home.setSetting(1, QStringLiteral("Network/AesPhrase"), kMarker);
    home.setSetting(1, QStringLiteral("DataBase/Password"), kMarker + QStringLiteral("-db"));
    ::chmod(QFile::encodeName(home.settingsFile()).constData(), 0644);  // as an older version left it
    // A child process inherits the mask. With 022 a file created with default modes is readable by
    // others, so a strict mask in the calling shell can't make the mode checks below pass. It is
    // process-wide, hence put back after the start.
    const mode_t previousMask = ::umask(022);
    TaluProcess talu(home);
    talu.start();
    ::umask(previousMask);
    ASSERT_TRUE(talu.waitUntilRunning()) << talu.standardError().toStdString();
    // A device's own remote phrase travels in its report and in the answer
    // about it, but never reaches a log.
    int exitCode = -1;
    runDeviceTool({QStringLiteral("report"), QStringLiteral("--port"), port, QStringLiteral("--serial"),
                   QStringLiteral("10000001"), QStringLiteral("--network"), QStringLiteral("GPRS"),
                   QStringLiteral("--remote-phrase"), QStringLiteral("Fernwort-93"), QStringLiteral("--phrase"), kMarker},
                  &exitCode);
    ASSERT_EQ(exitCode, 0);
    // Asked again for up to 20 seconds, since the first query may come before the report has been
    // taken in.
    EXPECT_TRUE(waitUntil(
        [&] {
            return runDeviceTool({QStringLiteral("query"), QStringLiteral("Query GPRS 10000001"), QStringLiteral("--port"),
                                  port, QStringLiteral("--phrase"), kMarker})
                .contains(QStringLiteral("Fernwort-93"));
        },
        20000));
    EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    // Shows that the report was logged at all; without this, an empty log would satisfy the search
    // for the phrase below.
    EXPECT_TRUE(home.readLog(QStringLiteral("RxTx")).contains(QStringLiteral("10000001")));
    QDirIterator logs(home.dataFolder() + QStringLiteral("/Log-Dateien"), QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile log(logs.next());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_FALSE(log.readAll().contains("Fernwort-93")) << log.fileName().toStdString();
    }

    QFile settings(home.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray stored = settings.readAll();
    EXPECT_FALSE(stored.contains(kMarker.toUtf8())) << stored.toStdString();
    // A value that was merely deleted would also pass the search above, so both must still hold
    // something.
    EXPECT_FALSE(home.setting(1, QStringLiteral("Network/AesPhrase")).isEmpty());
    EXPECT_FALSE(home.setting(1, QStringLiteral("DataBase/Password")).isEmpty());
    EXPECT_TRUE(home.readLog(QStringLiteral("TALU")).contains(QStringLiteral("Network/AesPhrase")));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(home.settingsFile()).constData(), &info), 0);
    // Exact, unlike the check in the loop below: the file existed with 0644 before the start, so
    // its mode has to be narrowed, not just chosen at creation.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the settings can hold secrets";
    int checked = 0;
    QDirIterator files(home.dataFolder(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Looks only at the bits for others: 0640 passes, 0644 leaves 4 and fails.
        EXPECT_EQ(info.st_mode & S_IRWXO, 0u) << path.toStdString();
        ++checked;
    }
    // Keeps the loop from passing on an empty or nearly empty folder.
    EXPECT_GT(checked, 5);
}

// A small disk of its own, mounted over a folder for as long as it lives.
class SmallDisk {
public:
    // The folder must exist already. If the mount fails, for instance without the privilege,
    // m_mounted stays false, the destructor does nothing and the caller has to ask mounted().
    SmallDisk(const QString& folder, const char* size) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = QByteArray("size=") + size;
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    // MNT_DETACH takes the mount out of the tree even while a file on it is still open, where a
    // plain unmount would fail as busy.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

    // Takes every free byte.
    void fill() const
    {
        // Unbuffered, so that write() itself meets the full disk instead of accepting data into a
        // buffer. The file stays and keeps the space taken.
        QFile filler(QFile::decodeName(m_folder) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

QString textOf(const QString& path)
{
    // A file that can't be opened reads as an empty string, so callers can poll for one that
    // doesn't exist yet.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(FilesAtRestTest, AFullDiskKeepsTheSettingsAndTheExportWhole)
{
    TaluHome home;
    // Declared after home and before talu: destruction runs backwards, so the process goes first,
    // then the mount, then the home beneath it.
    const SmallDisk disk(home.path() + QStringLiteral("/config"), "1m");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (needs CAP_SYS_ADMIN)";
    // Created after the mount, which would hide a folder made before it.
    QDir().mkpath(home.path() + QStringLiteral("/config/Kestrova GmbH"));
    const QString csv = home.path() + QStringLiteral("/config/Export.csv");
    useFreePorts(home);
    const std::pair<const char*, QString> settings[] = {
        {"Network/PublicIPAddress", QStringLiteral("192.0.2.7")},
        {"Actions/ExportCSV", QStringLiteral("True")},
        {"Paths/ExportCSV", csv},
        {"Actions/Beep", QStringLiteral("False")},
        {"Actions/PlaySound", QStringLiteral("False")},
        {"Own/Key", QStringLiteral("mine")},
    };
    for (const auto& [key, value] : settings)
        home.setSetting(1, QLatin1String(key), value);

    TaluProcess talu(home);
    const int port = talu.startOnLinkPort();
    ASSERT_NE(port, 0) << talu.standardError().toStdString() << talu.standardOutput().toStdString();
    const auto report = [&](const char* serial) {
        int exitCode = -1;
        runDeviceTool({QStringLiteral("report"), QStringLiteral("--port"), QString::number(port), QStringLiteral("--serial"),
                       QLatin1String(serial), QStringLiteral("--network"), QStringLiteral("LAN")},
                      &exitCode);
        return exitCode;
    };
    ASSERT_EQ(report("10000007"), 0);
    ASSERT_TRUE(waitUntil([&] { return textOf(csv).contains(QStringLiteral("10000007")); }, 20000));
    // The state to be kept: none of the later serials, 10000008 to 10000010, may change it.
    const QString exported = textOf(csv);

    const auto linesNaming = [&](const QString& path) {
        const QStringList lines = home.readLog(QStringLiteral("TALU")).split(QLatin1Char('\n'));
        // Reads the log anew at each call, so counts taken at different moments can be compared.
        return std::count_if(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(path); });
    };
    disk.fill();
    ASSERT_EQ(report("10000008"), 0);
    ASSERT_TRUE(waitUntil([&] { return linesNaming(csv) > 0; }, 20000)) << home.readLog(QStringLiteral("TALU")).toStdString();
    // Tried again with every report, shown once.
    const auto shown = linesNaming(csv);
    ASSERT_EQ(report("10000009"), 0);
    ASSERT_EQ(report("10000010"), 0);
    EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    EXPECT_EQ(linesNaming(csv), shown);
    EXPECT_GE(linesNaming(home.settingsFile()), 1);
    EXPECT_LE(linesNaming(home.settingsFile()), shown);

    EXPECT_EQ(textOf(csv), exported);
    for (const auto& [key, value] : settings)
        EXPECT_EQ(home.setting(1, QLatin1String(key)), value) << key;
    EXPECT_EQ(home.setting(1, QStringLiteral("Network/Port")), QStringLiteral("0"));
    // Lists plain files only, sorted by name. A partly written temporary file left beside the
    // export would appear as an extra entry and fail the comparison.
    const QStringList left = QDir(home.path() + QStringLiteral("/config")).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList({QStringLiteral("Export.csv"), QStringLiteral("filler")}));
}

}  // namespace
