/*
 * Builds the archives for the help tests with libzip, adding entries in the given order and
 * writing the file when the archive is closed. A name ending in a slash becomes a folder and its
 * content is ignored. Names are stored without any check, so paths that leave the folder are
 * possible.
 */
#include "ZipFixture.h"

#include <QFile>

#include <zip.h>

#include <sys/stat.h>

bool writeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return false;
    // libzip reads the contents when the archive is closed.
    std::vector<QByteArray> contents;
    // libzip keeps plain pointers into these buffers; reserving avoids moving them while entries
    // are added.
    contents.reserve(entries.size());
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.name.endsWith(QLatin1Char('/'))) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            const QByteArray& content = contents.emplace_back(entry.content);
            zip_source_t* source = zip_source_buffer(archive, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        if (index < 0) {
            zip_discard(archive);
            return false;
        }
        if (entry.symbolicLink)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                              static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        if (entry.encrypted
            && zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret") != 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}
