#include "shell/Log.h"

#include "shell/ControlCharNames.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/HeadlessFrontend.h"
#include "shell/TimeText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

namespace {
LogConfig g_config;

// Logging reports its own failures into logs. A rotation does not rotate the
// same file again (and reportFileError reports one level only).
QSet<QString> g_rotating;

const QString kCrLf = QStringLiteral("\r\n");

// Log files stay open for the further lines of the main thread for about a
// main tick: with the trace flags on, a busy link writes thousands of lines a
// second, and opening and closing the file cost most of each. Every line
// still looks at the path, so a file moved, removed or replaced meanwhile is
// opened anew.
struct OpenLog {
    std::unique_ptr<QFile> file;
    dev_t device = 0;
    ino_t inode = 0;
};
std::unordered_map<QString, OpenLog> g_open;
constexpr std::size_t kMaxOpenLogs = 16;
bool g_closeQueued = false;
constexpr int kKeepOpenMs = 50;

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// The file kept open for the path when it is still the one there.
QFile* keptLog(const QString& path, const struct stat* onDisk)
{
    const auto found = g_open.find(path);
    if (found == g_open.end())
        return nullptr;
    const OpenLog& kept = found->second;
    if (onDisk != nullptr && kept.device == onDisk->st_dev && kept.inode == onDisk->st_ino)
        return kept.file.get();
    g_open.erase(found);
    return nullptr;
}

// Takes the file over unless it cannot tell which file it is.
void keepLog(const QString& path, std::unique_ptr<QFile>& file)
{
    struct stat opened {};
    if (::fstat(file->handle(), &opened) != 0)
        return;
    if (g_open.size() >= kMaxOpenLogs)
        g_open.clear();
    if (!g_closeQueued) {
        g_closeQueued = true;
        QTimer::singleShot(kKeepOpenMs, [] {
            g_open.clear();
            g_closeQueued = false;
        });
    }
    OpenLog& entry = g_open[path];
    entry.file = std::move(file);
    entry.device = opened.st_dev;
    entry.inode = opened.st_ino;
}

// A line the file did not take: the problem is shown once, the line itself
// goes to standard error, so it is not lost for the operator.
void lineNotWritten(const QString& path, const QString& line, const QString& reason)
{
    reportFileProblem(path, reason);
    std::fprintf(stderr, "%s: %s\n", QFile::encodeName(path).constData(), line.toUtf8().constData());
    std::fflush(stderr);
}

// The error report's lines: "Can't ..." into the internal log, file errors into the main log.
void writeErrorLogLine(ErrorLog log, const QString& line)
{
    writeLog(log == ErrorLog::Main ? g_config.mainLogName : g_config.internalLogName, line);
}

// The headless front end's messages: into the main log once there is a log folder.
void writeMessageLogLine(const QString& line)
{
    if (!g_config.logFolder.isEmpty())
        logMain(line);
}
}  // namespace

void configureLogging(const LogConfig& config)
{
    g_open.clear();
    g_config = config;
    setErrorLineWriter(&writeErrorLogLine);
    setLogLineWriter(&writeLog);
    HeadlessFrontend::setMainLogWriter(&writeMessageLogLine);
}

const LogConfig& loggingConfig() { return g_config; }

QString logFilePath(const QString& logName)
{
    return g_config.logFolder + QLatin1Char('/') + logName + QStringLiteral(".log");
}

void writeLog(const QString& logName, const QString& text)
{
    appendLogLine(logName, timeStamp(true, true) + QLatin1Char(' ') + controlCharNames(text));
}

void appendLogLine(const QString& logName, const QString& line)
{
    if (logName.isEmpty())
        return;
    if (g_config.logFolder.isEmpty()) {
        showMessage(line, MessageStyle::Information, logName);
        return;
    }
    const QString path = logFilePath(logName);
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat onDisk {};
    bool exists = ::stat(nativePath.constData(), &onDisk) == 0;
    if (exists && onDisk.st_size > LogRotationSize && !g_rotating.contains(path)) {
        g_rotating.insert(path);
        g_open.erase(path);
        if (archiveLogFile(path, g_config.archiveFolder) && g_config.archiveLimitBytes > 0)
            pruneLogArchive(g_config.archiveFolder.isEmpty() ? g_config.logFolder : g_config.archiveFolder,
                            g_config.archiveLimitBytes);
        // After a failed move this appends the separator to the old file.
        writeLogHeader(logName, QString());
        g_rotating.remove(path);
        exists = ::stat(nativePath.constData(), &onDisk) == 0;
    }
    const bool keep = onMainThread();
    QFile* file = keep ? keptLog(path, exists ? &onDisk : nullptr) : nullptr;
    std::unique_ptr<QFile> opened;
    if (file == nullptr) {
        opened = std::make_unique<QFile>(path);
        if (!opened->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            lineNotWritten(path, line, opened->errorString());
            return;
        }
        file = opened.get();
        if (keep)
            keepLog(path, opened);
    }
    const QByteArray bytes = (line + kCrLf).toUtf8();
    if (file->write(bytes) != bytes.size()) {
        const QString reason = file->errorString();
        g_open.erase(path);
        lineNotWritten(path, line, reason);
        return;
    }
    if (hasFileProblems())
        fileWritten(path);
}

void writeLogHeader(const QString& logName, const QString& title)
{
    if (!g_config.logFolder.isEmpty() && QFileInfo::exists(logFilePath(logName))) {
        appendLogLine(logName, QString(80, QLatin1Char('-')));
        return;
    }
    appendLogLine(logName, QStringLiteral("; ") + title + QStringLiteral(" angelegt ") + nowText(false)
                               + QStringLiteral(" (") + g_config.appTitleVersion + QStringLiteral(") - ")
                               + g_config.computerName);
}

void logMain(const QString& text)
{
    if (g_config.mainLogName.isEmpty())
        return;
    writeLog(g_config.mainLogName, text);
}

bool archiveLogFile(const QString& path, const QString& folder)
{
    const QString stamp = QFileInfo(path).lastModified().toString(QStringLiteral("yyyyMMdd HHmmss"));
    const QString target = (folder.isEmpty() ? folderOf(path) : folder) + QLatin1Char('/') + baseNameOf(path)
                           + QLatin1Char(' ') + stamp + QLatin1Char('.') + extensionOf(path);
    return renameFile(path, target);
}

int pruneLogArchive(const QString& folder, qint64 limitBytes)
{
    QDir dir(folder);
    // Newest first; only archived logs ("name yyyymmdd hhnnss.log") count.
    QFileInfoList files = dir.entryInfoList({QStringLiteral("* ???????? ??????.log")}, QDir::Files, QDir::Time);
    qint64 total = 0;
    for (const QFileInfo& file : files)
        total += file.size();
    int deleted = 0;
    while (total > limitBytes && !files.isEmpty()) {
        const QFileInfo oldest = files.takeLast();
        if (!QFile::remove(oldest.filePath()))
            break;
        total -= oldest.size();
        ++deleted;
    }
    return deleted;
}
