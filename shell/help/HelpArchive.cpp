#include "shell/help/HelpArchive.h"

#include "shell/ErrorReport.h"
#include "shell/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <sys/stat.h>

#include <memory>

namespace {
struct ZipCloser {
    // zip_discard frees the archive without writing anything back, which is all that an archive
    // opened with ZIP_RDONLY needs.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

UnzipResult failed(quint32 code, const QString& detail) { return {UnzipResult::Outcome::Failed, code, detail}; }

// The text belongs to the error object, so it is copied into a QString here. UnzipAll relies on
// that when it finalises its own error right after this call.
UnzipResult libraryFailure(zip_error_t* error)
{
    return failed(static_cast<quint32>(zip_error_code_zip(error)), QString::fromLocal8Bit(zip_error_strerror(error)));
}

bool isSymbolicLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // Entries made on Unix keep the file mode in the upper 16 bits; other systems use these bits
    // differently, hence the system check. Example: 0xA1FF0000 >> 16 is 0xA1FF, and masked with
    // S_IFMT (0xF000) it gives 0xA000, which is S_IFLNK.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The folder itself or inside it, after every link is followed.
bool staysInside(const QString& path, const QString& canonicalFolder)
{
    // canonicalFilePath is empty for a path that does not exist, so callers must create the path
    // first. The "/" in the prefix test keeps "/data/help2" from counting as inside "/data/help".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical == canonicalFolder || canonical.startsWith(canonicalFolder + QLatin1Char('/'));
}

// What the first pass hands to the second: libzip's index to open the entry by, the cleaned
// relative path, and the unpacked size the archive records, checked after reading.
struct Entry {
    zip_uint64_t index = 0;
    QString path;
    bool folder = false;
    zip_uint64_t size = 0;
};
}  // namespace

QString safeEntryPath(const QString& entryName)
{
    // Archives made on Windows may separate with backslashes.
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return {};
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return {};
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

UnzipResult unzipAll(const QString& archivePath, const QString& folder, const std::function<void(int)>& progress)
{
    int openError = 0;
    ZipArchive archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &openError));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        UnzipResult result = libraryFailure(&error);
        zip_error_fini(&error);
        return result;
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            return libraryFailure(zip_get_error(archive.get()));
        const QString name = QString::fromUtf8(stat.name);
        if (stat.encryption_method != ZIP_EM_NONE)
            return {UnzipResult::Outcome::PasswordProtected, 0, name};
        if (isSymbolicLink(archive.get(), static_cast<zip_uint64_t>(i)))
            return failed(UnzipCode::SymbolicLink, name);
        const QString path = safeEntryPath(name);
        if (path.isEmpty())
            return failed(UnzipCode::UnsafeName, name);
        entries.push_back({static_cast<zip_uint64_t>(i), path, name.endsWith(QLatin1Char('/')), stat.size});
    }

    if (!QDir().mkpath(folder))
        return failed(ZIP_ER_WRITE, folder);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    std::size_t done = 0;
    for (const Entry& entry : entries) {
        const QString target = folder + QLatin1Char('/') + entry.path;
        const QString parent = entry.folder ? target : QFileInfo(target).path();
        if (!QDir().mkpath(parent))
            return failed(ZIP_ER_WRITE, entry.path);
        // A link planted in the folder must not carry a file out of it.
        if (!staysInside(parent, canonicalFolder))
            return failed(UnzipCode::OutsideFolder, entry.path);
        if (!entry.folder) {
            std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive.get(), entry.index, 0),
                                                                  zip_fclose);
            if (!file)
                return libraryFailure(zip_get_error(archive.get()));
            // A link of that name is removed, not written through (QSaveFile
            // would follow it).
            if (QFileInfo(target).isSymLink() && !QFile::remove(target))
                return failed(UnzipCode::OutsideFolder, entry.path);
            QSaveFile out(target);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return failed(ZIP_ER_WRITE, entry.path + QStringLiteral(": ") + out.errorString());
            zip_uint64_t total = 0;
            for (;;) {
                const zip_int64_t read = zip_fread(file.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
                if (read < 0)
                    return libraryFailure(zip_file_get_error(file.get()));
                if (read == 0)
                    break;
                total += static_cast<zip_uint64_t>(read);
                if (const Status written = writeWhole(out, QByteArrayView(buffer.constData(), read)); !written)
                    return failed(ZIP_ER_WRITE, entry.path + QStringLiteral(": ") + written.error().message);
            }
            if (total != entry.size)
                return failed(ZIP_ER_INCONS, entry.path);
            if (!out.commit())
                return failed(ZIP_ER_WRITE, entry.path + QStringLiteral(": ") + out.errorString());
        }
        ++done;
        if (progress)
            progress(static_cast<int>(done * 100 / entries.size()));
    }
    if (progress && entries.empty())
        progress(100);
    return {UnzipResult::Outcome::Extracted, 0, {}};
}

bool isArchiveCopyOutdated(const QString& source, const QString& copy)
{
    const QFileInfo copyInfo(copy);
    if (!copyInfo.isFile())
        return true;
    const QFileInfo sourceInfo(source);
    const qint64 difference = sourceInfo.lastModified().secsTo(copyInfo.lastModified());
    return difference < 0;
}

Status copyArchive(const QString& source, const QString& copy)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Error{static_cast<qint32>(in.error()), in.errorString(), QStringLiteral("QFile")};
    QSaveFile out(copy);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Error{static_cast<qint32>(out.error()), out.errorString(), QStringLiteral("QSaveFile")};
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(64 * 1024);
        const Status written = chunk.isEmpty()
                                   ? Status(Error{static_cast<qint32>(in.error()), in.errorString(), QStringLiteral("QFile")})
                                   : writeWhole(out, chunk);
        if (!written) {
            out.cancelWriting();
            return written;
        }
    }
    if (!out.commit())
        return Error{static_cast<qint32>(out.error()), out.errorString(), QStringLiteral("QSaveFile")};
    QFile written(copy);
    if (written.open(QIODevice::ReadWrite))
        written.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    return {};
}
