#include "shell/Log.h"

#include "shell/ControlCharNames.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/FileReplace.h"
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
#include <cstdlib>
#include <functional>
#include <memory>
#include <unordered_map>

namespace {
LogConfig g_config;

// Logging reports its own failures into logs. A rotation does not rotate the
// same file again (and reportFileError reports one level only).
QSet<QString> g_rotating;

const QString kCrLf = QStringLiteral("\r\n");

// Lines of the main thread are gathered per log and handed to the file in
// one write when the keep period ends (kKeepOpenMs, shorter than a main
// tick), when a log has gathered kFlushBytes, before a rotation and when the
// program ends; the file then is closed, so a file moved, removed or
// replaced meanwhile is opened anew for the next line. With thousands of
// lines a second (the link's traces, the addresses of every report) one
// write and one open per period cost what one line did before. A crash
// loses only the traces and addresses of the period under way (until the
// main thread next returns to its event loop), never a line of an earlier
// period nor one of the main or the internal log, which are written at
// once. Other threads write each line at once, as a file of its own.
struct OpenLog {
    QString path;
    std::unique_ptr<QFile> file;
    qint64 size = 0;     // of the file when opened, and every line since
    QByteArray pending;  // lines not yet written
};
std::unordered_map<QString, OpenLog> g_open;  // by log name
constexpr std::size_t kMaxOpenLogs = 16;
constexpr qsizetype kFlushBytes = 64 * 1024;
bool g_flushQueued = false;
const QCoreApplication* g_flushAtQuitOf = nullptr;
constexpr int kKeepOpenMs = 50;

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void queueFlush()
{
    if (g_flushQueued)
        return;
    g_flushQueued = true;
    QTimer::singleShot(kKeepOpenMs, [] {
        g_flushQueued = false;
        flushLogs();
    });
    const QCoreApplication* app = QCoreApplication::instance();
    if (g_flushAtQuitOf != app) {
        g_flushAtQuitOf = app;
        qAddPostRoutine(&flushLogs);
    }
}

// The stamp of a line, its text made once a second (as timeStamp(true, true)).
void appendTimeStamp(QByteArray& out)
{
    static qint64 second = -1;
    static QByteArray text;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now / 1000 != second) {
        second = now / 1000;
        text = timeStampOf(QDateTime::fromMSecsSinceEpoch(now), true, false).toUtf8();
    }
    const int milliseconds = int(now % 1000);
    const char digits[] = {'.', char('0' + milliseconds / 100), char('0' + milliseconds / 10 % 10),
                           char('0' + milliseconds % 10)};
    out += text;
    out.append(digits, sizeof digits);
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
    flushLogs();
    g_config = config;
    setErrorLineWriter(&writeErrorLogLine);
    setLogLineWriter(&writeLog);
    HeadlessFrontend::setMainLogWriter(&writeMessageLogLine);
    static const bool flushAtExit = std::atexit(&flushLogs) == 0;
    Q_UNUSED(flushAtExit);
}

const LogConfig& loggingConfig() { return g_config; }

QString logFilePath(const QString& logName)
{
    return g_config.logFolder + QLatin1Char('/') + logName + QStringLiteral(".log");
}

namespace {

// Writes what the log has gathered; closed, the next line opens the file anew.
void flushLog(const QString& logName, bool close)
{
    const auto found = g_open.find(logName);
    if (found == g_open.end())
        return;
    OpenLog& log = found->second;
    if (!log.pending.isEmpty()) {
        if (const Status written = writeWhole(*log.file, log.pending); !written) {
            const QString path = log.path;
            const QString reason = written.error().message;
            const QByteArray lost = std::move(log.pending);
            g_open.erase(found);
            for (QByteArray line : lost.split('\n')) {
                if (line.endsWith('\r'))
                    line.chop(1);
                if (!line.isEmpty())
                    lineNotWritten(path, QString::fromUtf8(line), reason);
            }
            return;
        }
        log.pending.resize(0);
        if (hasFileProblems())
            fileWritten(log.path);
    }
    if (close)
        g_open.erase(found);
}

// The kept log, or the file opened for it; nullptr after reporting the line lost.
OpenLog* openLog(const QString& logName, const std::function<QString()>& lineText)
{
    if (const auto found = g_open.find(logName); found != g_open.end())
        return &found->second;
    const QString path = logFilePath(logName);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        lineNotWritten(path, lineText(), file->errorString());
        return nullptr;
    }
    struct stat opened {};
    const qint64 size = ::fstat(file->handle(), &opened) == 0 ? qint64(opened.st_size) : file->size();
    if (g_open.size() >= kMaxOpenLogs)
        flushLogs();
    queueFlush();
    OpenLog& log = g_open[logName];
    log.path = path;
    log.file = std::move(file);
    log.size = size;
    return &log;
}

// Moves the file into the archive and starts it anew with a header; on the
// main thread the log's gathered lines go into the old file first.
void rotate(const QString& logName, const QString& path, bool mainThread)
{
    g_rotating.insert(path);
    if (mainThread)
        flushLog(logName, true);
    if (archiveLogFile(path, g_config.archiveFolder) && g_config.archiveLimitBytes > 0)
        pruneLogArchive(g_config.archiveFolder.isEmpty() ? g_config.logFolder : g_config.archiveFolder,
                        g_config.archiveLimitBytes);
    // After a failed move this appends the separator to the old file.
    writeLogHeader(logName, QString());
    g_rotating.remove(path);
}

// A line of the main thread: appendLine adds its bytes, lineText is the line
// for the report when it cannot be written.
void gatherLine(const QString& logName, const std::function<void(QByteArray&)>& appendLine,
                const std::function<QString()>& lineText)
{
    OpenLog* log = openLog(logName, lineText);
    if (log == nullptr)
        return;
    if (log->size > LogRotationSize && !g_rotating.contains(log->path)) {
        rotate(logName, QString(log->path), true);
        log = openLog(logName, lineText);
        if (log == nullptr)
            return;
    }
    const qsizetype before = log->pending.size();
    if (log->pending.capacity() == 0)
        log->pending.reserve(kFlushBytes + 4096);
    appendLine(log->pending);
    log->pending += "\r\n";
    log->size += log->pending.size() - before;
    // The main and the internal log take few lines, and those tell what
    // happened before a crash: they go to the file at once.
    if (log->pending.size() >= kFlushBytes || logName == g_config.mainLogName || logName == g_config.internalLogName)
        flushLog(logName, false);
}

// Another thread's line: opened, appended and closed at once.
void writeLineNow(const QString& logName, const QString& line)
{
    const QString path = logFilePath(logName);
    struct stat onDisk {};
    if (::stat(QFile::encodeName(path).constData(), &onDisk) == 0 && onDisk.st_size > LogRotationSize
        && !g_rotating.contains(path))
        rotate(logName, path, false);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        lineNotWritten(path, line, file.errorString());
        return;
    }
    const QByteArray bytes = (line + kCrLf).toUtf8();
    if (const Status written = writeWhole(file, bytes); !written) {
        lineNotWritten(path, line, written.error().message);
        return;
    }
    if (hasFileProblems())
        fileWritten(path);
}

}  // namespace

void flushLogs()
{
    // A line that cannot be written is reported into another log, which
    // then has gathered a line again: a few rounds write those too.
    for (int round = 0; round < 4 && !g_open.empty(); ++round) {
        QStringList names;
        for (const auto& entry : g_open)
            names << entry.first;
        for (const QString& name : names)
            flushLog(name, true);
    }
}

void writeLog(const QString& logName, const QString& text)
{
    if (logName.isEmpty())
        return;
    if (g_config.logFolder.isEmpty() || !onMainThread()) {
        appendLogLine(logName, timeStamp(true, true) + QLatin1Char(' ') + controlCharNames(text));
        return;
    }
    gatherLine(
        logName,
        [&text](QByteArray& out) {
            appendTimeStamp(out);
            out += ' ';
            appendControlCharNamesUtf8(out, text);
        },
        [&text] { return timeStamp(true, true) + QLatin1Char(' ') + controlCharNames(text); });
}

void appendLogLine(const QString& logName, const QString& line)
{
    if (logName.isEmpty())
        return;
    if (g_config.logFolder.isEmpty()) {
        showMessage(line, MessageStyle::Information, logName);
        return;
    }
    if (!onMainThread()) {
        writeLineNow(logName, line);
        return;
    }
    gatherLine(
        logName, [&line](QByteArray& out) { out += line.toUtf8(); }, [&line] { return line; });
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
    // A busy log can fill up more than once a second: a name already taken
    // gives way to the next free second, so no archived file is replaced
    // and the log never stays past the limit for want of a name.
    QDateTime changed = QFileInfo(path).lastModified();
    const QString prefix = (folder.isEmpty() ? folderOf(path) : folder) + QLatin1Char('/') + baseNameOf(path)
                           + QLatin1Char(' ');
    const QString suffix = QLatin1Char('.') + extensionOf(path);
    QString target = prefix + changed.toString(QStringLiteral("yyyyMMdd HHmmss")) + suffix;
    for (int tries = 0; tries < 3600 && QFileInfo::exists(target); ++tries) {
        changed = changed.addSecs(1);
        target = prefix + changed.toString(QStringLiteral("yyyyMMdd HHmmss")) + suffix;
    }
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
