#pragma once

#include <QString>

// Small synchronous file and path helpers; none of them throws or returns an
// error to the caller: failures are reported and give a neutral result.

bool fileExists(const QString& path);
bool folderExists(const QString& path);
qint64 fileSize(const QString& path);

QString fileNameOf(const QString& path);
QString folderOf(const QString& path);
QString baseNameOf(const QString& path);
QString extensionOf(const QString& path);

// Appends text + CR LF; reports the file error and returns false when it cannot.
bool appendLine(const QString& path, const QString& text);
// Replaces the file with the text (no line end added).
bool writeTextFile(const QString& path, const QString& text);
// All lines joined by CR LF, with one more CR LF on request.
QString readTextFile(const QString& path, bool addFinalLineEnd);
bool renameFile(const QString& oldPath, const QString& newPath);
bool deleteFile(const QString& path);

// The file system id of the volume that holds the path; 0 on failure.
quint32 volumeSerialOf(const QString& path);

// The text in single quotes, unless it already starts or ends with one.
QString singleQuoted(const QString& text);
