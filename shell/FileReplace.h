#pragma once

#include "shell/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QHash>
#include <QString>

// Who may read a file this program writes.
enum class FileAccess {
    OwnerAndGroup,  // the group that the access repair grants keeps its rights
    OwnerOnly,      // settings: they can hold secrets
    EveryReader,    // written for every session to read: the environment files
};

// Replaces the file at path by the bytes, so that it either holds all of
// them or stays as it was. The bytes go to a new file beside it; every
// write, the flush to the disk and the close are checked (a full disk can
// fail any of them, and buffered writers do not always say so), and only
// then is it renamed over the old one. A failure removes the new file and
// names the step that failed. A symbolic link is written through.
//
// Reports nothing, so it may run on a worker thread.
Status replaceFile(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::OwnerAndGroup);

// The same for bytes made piece by piece, so that a large file is never held
// in memory whole: each write adds a piece to the new file, commit flushes
// it and renames it over the old one. The first failure stays and is what
// commit gives; a replacement not committed is removed when it ends.
class FileReplacement {
public:
    explicit FileReplacement(const QString& path, FileAccess access = FileAccess::OwnerAndGroup);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Whether everything so far has gone well.
    bool ok() const { return m_status.ok(); }
    bool write(const QByteArray& bytes);
    Status commit();

private:
    void abandon();

    QByteArray m_target;
    QByteArray m_scratch;
    int m_fd = -1;
    Status m_status;
};

// Writes all of the bytes to a file opened unbuffered. After a short write,
// which QFile reports without a reason, the rest is written on, so the
// failure names what the disk refused for (no space left, the size limit).
Status writeWhole(QFileDevice& file, QByteArrayView bytes);

// From now on no file or folder the process creates is open to others: the
// owner and the group that the access repair grants have their rights, as
// the process's file mask already allows them.
void keepNewFilesFromOthers();

// Remembers the problem last shown per file, so that a failure that repeats
// with every report is shown once, and again only after the file was
// written once or the problem changed.
class FileProblems {
public:
    // Whether the problem is new for the file (and remembers it).
    bool isNew(const QString& path, const QString& problem);
    void clear(const QString& path);

private:
    QHash<QString, QString> m_shown;
};
