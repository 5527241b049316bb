// Opens arbitrary settings files (hand-edited, damaged or cut short) as the
// program does at start, on a memory file system, and reads typed values of
// every kind from them and from another instance's file. A value that does
// not convert reads as its default; the stored-text encodings read back
// what they write.
#include "link/NetworkKeys.h"
#include "mirror/MirrorKeys.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"
#include "FuzzLogging.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cstdlib>

namespace {

// Truncating drops whatever a longer file from the previous input left behind. A failed or short
// write aborts, because the run would otherwise test other bytes than the fuzzer chose. The file
// is closed when `file` goes out of scope, before the store is opened.
void writeFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        std::abort();
}

// Text that does not convert is skipped. For the rest the numbers are compared, not the texts, so
// a spelling other than the one fromHex or fromInt writes is still accepted.
void checkEncodings(const QString& text)
{
    qint32 hex = 0;
    if (SettingText::toHex(text, &hex)) {
        qint32 again = 0;
        if (!SettingText::toHex(SettingText::fromHex(hex), &again) || again != hex)
            std::abort();
    }
    qint16 number = 0;
    if (SettingText::toInt(text, &number)) {
        qint16 again = 0;
        if (!SettingText::toInt(SettingText::fromInt(number), &again) || again != number)
            std::abort();
    }
    (void)SettingText::toBool(text);
    if (SettingText::toBool(SettingText::fromBool(true)) != true || SettingText::toBool(SettingText::fromBool(false)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzLogging();
    const QString shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    // The process id keeps fuzzers running side by side out of each other's files; a folder left
    // under the same id is cleared first.
    const QString home = shm + QStringLiteral("/talu-fuzz-settings-") + QString::number(getpid());
    QDir(home).removeRecursively();
    QDir().mkpath(home + QStringLiteral("/config"));
    // Set here, before any input opens the store, so that paths derived from these variables lead
    // into the scratch folder instead of the user's own settings.
    setenv("HOME", home.toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // The other instance's file is taken first, up to 2000 bytes, since the call after it uses up
    // all that remains.
    const std::string other = input.ConsumeRandomLengthString(2000);
    const std::string own = input.ConsumeRemainingBytesAsString();
    QDir().mkpath(settingsFolder());
    writeFile(settingsFilePathOf(QString()), own);
    writeFile(settingsFilePathOf(QStringLiteral(" (2)")), other);
    // Removed so that a copy left by an earlier input cannot influence this one.
    QFile::remove(settingsFilePathOf(QString()) + QStringLiteral(".damaged"));

    initSettingsStore(QString());
    // Refusing a damaged file is an accepted result; the input then ends without any reads.
    if (!openSettingsStore())
        return 0;
    (void)readSetting(ShellKeys::Language);
    (void)readSetting(ShellKeys::LogArchiveMaxMB);
    (void)readSetting(ShellKeys::ShowInTray);
    (void)readSetting(ShellKeys::Starts);
    (void)readSetting(NetworkKeys::Port);
    (void)readSetting(NetworkKeys::LinkSeed);
    (void)readSetting(NetworkKeys::AesPhrase);
    (void)readSetting(MirrorKeys::LocalID);
    (void)readPathSetting(ShellKeys::InstallPath, QDir::tempPath());
    (void)readSettingIn(QStringLiteral("frmMain"), ShellKeys::Placement::Minimized);
    const OtherInstanceSetting language =
        readOtherInstanceSetting(QStringLiteral("HKCU\\Software\\Kestrova GmbH\\TALU (2)\\Main\\Language"));
    checkEncodings(language.text);
    // Also tries raw input, at most 40 bytes, so the encodings are exercised even if the other
    // file yields no usable language text.
    checkEncodings(QString::fromLatin1(QByteArray::fromStdString(other.substr(0, 40))));

    // What was read can be written and read back.
    writeSetting(ShellKeys::Language, qint16(1));
    // Must hold whatever the file contained for this key before.
    if (readSetting(ShellKeys::Language) != 1)
        std::abort();
    closeSettingsStore();
    return 0;
}
