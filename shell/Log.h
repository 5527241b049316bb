#pragma once

#include <QString>

// Where and under which names the logs are written. Set once by start-up.
struct LogConfig {
    QString logFolder;        // "Log-Dateien" under the data folder; empty until start-up
    QString archiveFolder;    // "Log-Dateien/Archiv"
    QString mainLogName;      // "TALU"; empty until start-up
    QString internalLogName;  // "Internal" + instance suffix
    QString appTitleVersion;  // "TALU Version 1.4.6 deutsch"
    QString computerName;
    // Total size the archive folder may take; when a rotation goes beyond it
    // the oldest archived files are deleted. 0: no limit.
    qint64 archiveLimitBytes = DefaultLogArchiveLimitMB * 1024 * 1024;

    static constexpr qint64 DefaultLogArchiveLimitMB = 500;
};

void configureLogging(const LogConfig& config);
const LogConfig& loggingConfig();

inline constexpr qint64 LogRotationSize = 0xA00000;  // 10 MiB; a file of exactly this size stays

QString logFilePath(const QString& logName);

// One entry line: time stamp with date and milliseconds, a blank, the text
// after controlCharNames.
void writeLog(const QString& logName, const QString& text);
// Appends a finished line, rotating the file first when it has grown past the limit.
void appendLogLine(const QString& logName, const QString& line);
// The separator line when the log exists, else the creation header with the title.
void writeLogHeader(const QString& logName, const QString& title);
void logMain(const QString& text);
// Writes the lines the main thread has gathered and closes the kept files.
// Runs by itself a moment after a line, at the end of the application and at exit.
void flushLogs();

// Moves the file into the folder as "name yyyymmdd hhnnss.ext" (its last change).
bool archiveLogFile(const QString& path, const QString& folder);
// Deletes the oldest files of the archive folder (by last change) until the
// rest take at most limitBytes; returns how many went.
int pruneLogArchive(const QString& folder, qint64 limitBytes);
