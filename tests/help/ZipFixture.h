#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Writes small archives with libzip, hostile ones included.
struct ZipEntry {
    QString name;
    QByteArray content;
    bool symbolicLink = false;  // content is the link target
    bool encrypted = false;
};

bool writeZip(const QString& path, const std::vector<ZipEntry>& entries);
