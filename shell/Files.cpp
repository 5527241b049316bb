#include "shell/Files.h"

#include "shell/ErrorReport.h"
#include "shell/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/statvfs.h>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

Error fileError(const QFileDevice& file)
{
    return Error{static_cast<qint32>(file.error()), file.errorString(), QStringLiteral("QFile")};
}
}  // namespace

bool fileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

bool folderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

QString fileNameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.left(slash);
}

QString baseNameOf(const QString& path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString extensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? path : path.mid(dot + 1);
}

bool appendLine(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        reportFileError(QStringLiteral("der Datei ") + path, file.errorString());
        return false;
    }
    if (const Status written = writeWhole(file, (text + kCrLf).toUtf8()); !written) {
        reportFileError(QStringLiteral("der Datei ") + path, written.error().message);
        return false;
    }
    return true;
}

bool writeTextFile(const QString& path, const QString& text)
{
    return writeFileBytes(path, text.toUtf8());
}

bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    const Status written = replaceFile(path, bytes);
    if (written) {
        fileWritten(path);
        return true;
    }
    reportFileProblem(path, written.error().message);
    return false;
}

std::optional<QByteArray> readFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) {
        reportFailure(QStringLiteral("Cant't ReadEntireFileToString ") + path, fileError(file));
        return std::nullopt;
    }
    return file.readAll();
}

QString crLfLines(QString text, bool addFinalLineEnd)
{
    QString result;
    if (!text.isEmpty()) {
        text.replace(kCrLf, QStringLiteral("\n"));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        result = text.split(QLatin1Char('\n')).join(kCrLf);
    }
    if (addFinalLineEnd)
        result += kCrLf;
    return result;
}

QString readTextFile(const QString& path, bool addFinalLineEnd)
{
    const std::optional<QByteArray> bytes = readFileBytes(path);
    return crLfLines(bytes ? QString::fromUtf8(*bytes) : QString(), addFinalLineEnd);
}

DecodedText decodeFileText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return {std::move(text), TextEncoding::Utf8};
    return {QString::fromLatin1(bytes), TextEncoding::SingleByte};
}

QByteArray encodeFileText(const QString& text, TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 ? text.toUtf8() : text.toLatin1();
}

bool renameFile(const QString& oldPath, const QString& newPath)
{
    Error error;
    if (QFileInfo(oldPath).isDir()) {
        if (QDir().rename(oldPath, newPath))
            return true;
        error = Error{static_cast<qint32>(QFileDevice::RenameError), QStringLiteral("Folder cannot be moved"),
                      QStringLiteral("QDir")};
    } else {
        QFile file(oldPath);
        if (file.rename(newPath))
            return true;
        error = fileError(file);
    }
    reportFailure(QStringLiteral("Can't rename ") + oldPath + QStringLiteral(" to ") + newPath, error);
    return false;
}

bool deleteFile(const QString& path)
{
    QFile file(path);
    if (file.remove())
        return true;
    reportFailure(QStringLiteral("Can't delete ") + path, fileError(file));
    return false;
}

quint32 volumeSerialOf(const QString& path)
{
    struct statvfs info {};
    if (path.isEmpty() || statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return static_cast<quint32>(info.f_fsid);
}

QString singleQuoted(const QString& text)
{
    if (text.startsWith(QLatin1Char('\'')) || text.endsWith(QLatin1Char('\'')))
        return text;
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}
