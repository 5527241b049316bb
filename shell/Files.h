#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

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
// Replaces the file with the text (no line end added), UTF-8.
bool writeTextFile(const QString& path, const QString& text);
// Replaces the file with the bytes (replaceFile). A failure is reported the
// first time it happens to the file, not again while it repeats.
bool writeFileBytes(const QString& path, const QByteArray& bytes);
// All lines joined by CR LF, with one more CR LF on request.
QString readTextFile(const QString& path, bool addFinalLineEnd);
// The bytes of a file; a missing file is empty, one that cannot be read is
// reported and nothing.
std::optional<QByteArray> readFileBytes(const QString& path);
// The lines of the text joined by CR LF (whatever line ends it had), with
// one more CR LF on request.
QString crLfLines(QString text, bool addFinalLineEnd);

// How a file written for and read by other programs holds its characters:
// UTF-8 where its bytes are valid UTF-8, else one byte per character in the
// system's single-byte code page (Latin-1, which maps every byte to a
// character and back), so no byte of it changes unless the text does.
enum class TextEncoding { Utf8, SingleByte };
struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};
DecodedText decodeFileText(const QByteArray& bytes);
// A character that the single-byte code page does not have becomes "?".
QByteArray encodeFileText(const QString& text, TextEncoding encoding);
bool renameFile(const QString& oldPath, const QString& newPath);
bool deleteFile(const QString& path);

// The file system id of the volume that holds the path; 0 on failure.
quint32 volumeSerialOf(const QString& path);

// The text in single quotes, unless it already starts or ends with one.
QString singleQuoted(const QString& text);
