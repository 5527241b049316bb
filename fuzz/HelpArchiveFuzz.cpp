// Unpacks arbitrary archives (a help archive as found in the program's
// folder, damaged or made to attack) into a help folder on a memory file
// system. Nothing ever lands outside the folder or as a link, and an archive
// that is refused as a whole writes nothing. Entry names alone go through the
// name check, which never lets an absolute or climbing path through.
#include "shell/help/HelpArchive.h"
#include "FuzzLogging.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cstdlib>

namespace {

QString g_root;  // holds the archive and the folder "out" with the help folder

QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            std::abort();
        entries << it.filePath();
    }
    return entries;
}

void checkEntryName(const QString& name)
{
    const QString path = safeEntryPath(name);
    if (path.isEmpty())
        return;
    if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        std::abort();
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzLogging();
    const QString shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    g_root = shm + QStringLiteral("/talu-fuzz-help-") + QString::number(getpid());
    QDir(g_root).removeRecursively();
    QDir().mkpath(g_root + QStringLiteral("/out"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    checkEntryName(QString::fromLatin1(QByteArray::fromStdString(input.ConsumeRandomLengthString(300))));
    const std::vector<uint8_t> archiveBytes = input.ConsumeRemainingBytes<uint8_t>();

    const QString archive = g_root + QStringLiteral("/Help.zip");
    const QString out = g_root + QStringLiteral("/out");
    const QString folder = out + QStringLiteral("/DynHelp");
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(archiveBytes.data()), qint64(archiveBytes.size())) != qint64(archiveBytes.size()))
        std::abort();
    file.close();
    QDir().mkpath(folder);

    int lastProgress = -1;
    const UnzipResult result = unzipAll(archive, folder, [&](int percent) {
        if (percent < 0 || percent > 100)
            std::abort();
        lastProgress = percent;
    });

    // Only the help folder below "out", and only the archive beside "out".
    const QStringList outside = QDir(g_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (outside != QStringList({QStringLiteral("Help.zip"), QStringLiteral("out")}))
        std::abort();
    if (QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) != QStringList({QStringLiteral("DynHelp")}))
        std::abort();
    const QStringList written = entriesBelow(folder);
    const bool refusedWhole = result.outcome == UnzipResult::Outcome::PasswordProtected
                              || result.code == UnzipCode::UnsafeName || result.code == UnzipCode::SymbolicLink
                              || result.code == UnzipCode::OutsideFolder;
    if (refusedWhole && !written.isEmpty())
        std::abort();
    (void)lastProgress;
    QDir(folder).removeRecursively();
    return 0;
}
