#include "shell/Log.h"

#include "shell/ControlCharNames.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Frontend.h"
#include "shell/TimeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {
LogConfig g_config;

// Logging reports its own failures into logs. A rotation does not rotate the
// same file again, and a file error met while another is being reported is
// not reported: one level only, never an endless chain.
QSet<QString> g_rotating;
bool g_reportingFileError = false;

const QString kCrLf = QStringLiteral("\r\n");
}  // namespace

void ConfigureLogging(const LogConfig& config) { g_config = config; }

const LogConfig& LoggingConfig() { return g_config; }

QString LogFilePath(const QString& logName)
{
    return g_config.logFolder + QLatin1Char('/') + logName + QStringLiteral(".log");
}

void WriteLog(const QString& logName, const QString& text)
{
    AppendLogLine(logName, TimeStamp(true, true) + QLatin1Char(' ') + ControlCharNames(text));
}

void AppendLogLine(const QString& logName, const QString& line)
{
    if (logName.isEmpty())
        return;
    if (g_config.logFolder.isEmpty()) {
        ShowMessage(line, MsgBox::Information, logName);
        return;
    }
    const QString path = LogFilePath(logName);
    const QFileInfo info(path);
    if (info.exists() && info.size() > LogRotationSize && !g_rotating.contains(path)) {
        g_rotating.insert(path);
        if (ArchiveLogFile(path, g_config.archiveFolder) && g_config.archiveLimitBytes > 0)
            PruneLogArchive(g_config.archiveFolder.isEmpty() ? g_config.logFolder : g_config.archiveFolder,
                            g_config.archiveLimitBytes);
        // After a failed move this appends the separator to the old file.
        WriteLogHeader(logName, QString());
        g_rotating.remove(path);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        ReportFileError(QStringLiteral("der Datei ") + path, file.errorString());
        return;
    }
    file.write((line + kCrLf).toUtf8());
}

void WriteLogHeader(const QString& logName, const QString& title)
{
    if (!g_config.logFolder.isEmpty() && QFileInfo::exists(LogFilePath(logName))) {
        AppendLogLine(logName, QString(80, QLatin1Char('-')));
        return;
    }
    AppendLogLine(logName, QStringLiteral("; ") + title + QStringLiteral(" angelegt ") + NowText(false)
                               + QStringLiteral(" (") + g_config.appTitleVersion + QStringLiteral(") - ")
                               + g_config.computerName);
}

void LogMain(const QString& text)
{
    if (g_config.mainLogName.isEmpty())
        return;
    WriteLog(g_config.mainLogName, text);
}

bool ArchiveLogFile(const QString& path, const QString& folder)
{
    const QString stamp = QFileInfo(path).lastModified().toString(QStringLiteral("yyyyMMdd HHmmss"));
    const QString target = (folder.isEmpty() ? FolderOf(path) : folder) + QLatin1Char('/') + BaseNameOf(path)
                           + QLatin1Char(' ') + stamp + QLatin1Char('.') + ExtensionOf(path);
    return RenameFile(path, target);
}

int PruneLogArchive(const QString& folder, qint64 limitBytes)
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

void ReportFileError(const QString& objectText, const QString& platformDescription)
{
    if (g_reportingFileError)
        return;
    g_reportingFileError = true;
    const QString title = QStringLiteral("Fehler bei") + QStringLiteral("m Erzeugen/Öffnen ");
    const QString text = title + QLatin1Char(' ') + objectText + QStringLiteral(" aufgetreten: ") + kCrLf
                         + platformDescription;
    ShowMessage(text, MsgBox::Warning, title);
    if (!g_config.mainLogName.isEmpty())
        WriteLog(g_config.mainLogName, text);
    g_reportingFileError = false;
}
