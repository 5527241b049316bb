#include "shell/FileReplace.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSource = QStringLiteral("replaceFile");

Error failed(const char* step, int errnoValue)
{
    Error error = Error::fromErrno(errnoValue, kSource);
    error.message = QString::fromLatin1(step) + QStringLiteral(": ") + error.message;
    return error;
}

// The rights of the new file, and whether they are set exactly (a new
// file of the group's kind takes what the process's file mask leaves).
struct FileMode {
    mode_t mode = S_IRUSR | S_IWUSR;
    bool exact = true;
};

FileMode modeFor(const QByteArray& target, FileAccess access)
{
    if (access == FileAccess::OwnerOnly)
        return {};
    struct stat old {};
    if (access == FileAccess::EveryReader) {
        // Its readers are other users' sessions: they keep their read right.
        const mode_t kept = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 0777) : mode_t(0644);
        return {static_cast<mode_t>(kept | S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH), true};
    }
    // A replaced file keeps its rights (an executable batch file stays one),
    // less those of others.
    if (::stat(target.constData(), &old) == 0)
        return {static_cast<mode_t>((old.st_mode & (S_IRWXU | S_IRWXG)) | S_IRUSR | S_IWUSR), true};
    return {S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP, false};
}

// A new file beside the target, named by it and a random part.
int createScratch(const QByteArray& target, FileMode mode, QByteArray* scratch)
{
    for (int attempt = 0;; ++attempt) {
        *scratch = target + ".new" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(scratch->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.mode);
        if (fd >= 0 || errno != EEXIST || attempt == 8)
            return fd;
    }
}

// 0, or the errno of the write that failed: a disk that takes part of the
// bytes refuses the next write, and that says why (no space, the size limit).
int writeRest(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}

Status writeAll(int fd, const QByteArray& bytes)
{
    if (const int error = writeRest(fd, bytes); error != 0)
        return failed("write", error);
    return {};
}

// The folder entry of the rename reaches the disk as well; file systems
// that cannot sync a folder are no failure.
void syncFolderOf(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

Status replaceFile(const QString& path, const QByteArray& bytes, FileAccess access)
{
    FileReplacement file(path, access);
    file.write(bytes);
    return file.commit();
}

FileReplacement::FileReplacement(const QString& path, FileAccess access)
{
    QString targetPath = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        targetPath = info.symLinkTarget();
    m_target = QFile::encodeName(targetPath);
    const FileMode mode = modeFor(m_target, access);
    m_fd = createScratch(m_target, mode, &m_scratch);
    if (m_fd < 0)
        m_status = failed("create", errno);
    else if (mode.exact && ::fchmod(m_fd, mode.mode) != 0)
        m_status = failed("chmod", errno);
}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::write(const QByteArray& bytes)
{
    if (m_status)
        m_status = writeAll(m_fd, bytes);
    return m_status.ok();
}

Status FileReplacement::commit()
{
    if (m_fd < 0)
        return m_status;
    if (m_status && ::fsync(m_fd) != 0)
        m_status = failed("fsync", errno);
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && m_status)
        m_status = failed("close", errno);
    if (m_status && ::rename(m_scratch.constData(), m_target.constData()) != 0)
        m_status = failed("rename", errno);
    if (!m_status) {
        ::unlink(m_scratch.constData());
        return m_status;
    }
    syncFolderOf(m_target);
    return m_status;
}

void FileReplacement::abandon()
{
    if (m_fd < 0)
        return;
    ::close(std::exchange(m_fd, -1));
    ::unlink(m_scratch.constData());
}

Status writeWhole(QFileDevice& file, QByteArrayView bytes)
{
    const qint64 written = file.write(bytes.data(), bytes.size());
    if (written == bytes.size())
        return {};
    // QFile ends at a short write without an error of its own ("Unknown
    // error"): the rest is written on, so the refusal names its cause.
    if (written >= 0 && file.handle() >= 0 && file.openMode().testFlag(QIODevice::Unbuffered)) {
        const int error = writeRest(file.handle(), bytes.sliced(written));
        if (error == 0)
            return {};
        return Error::fromErrno(error, QStringLiteral("QFile"));
    }
    return Error{static_cast<qint32>(file.error()), file.errorString(), QStringLiteral("QFile")};
}

void keepNewFilesFromOthers()
{
    const mode_t mask = ::umask(0);
    ::umask(mask | S_IRWXO);
}

bool FileProblems::isNew(const QString& path, const QString& problem)
{
    auto found = m_shown.find(path);
    if (found != m_shown.end() && found.value() == problem)
        return false;
    m_shown.insert(path, problem);
    return true;
}

void FileProblems::clear(const QString& path) { m_shown.remove(path); }
