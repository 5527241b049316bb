#include "register/db/UnstoredRowsFile.h"

#include "register/PendingItemText.h"
#include "register/db/UnstoredRows.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/FileReplace.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Paths.h"

#include <QByteArrayView>
#include <QFile>

namespace UnstoredRowsFile {

namespace {

constexpr qint64 BlockBytes = 1 << 20;
// A row is a few hundred bytes; anything longer is no row, and is dropped
// without holding the rest of the file in memory.
constexpr qsizetype MaxEntryBytes = 64 * 1024;

Error fileError(const QFile& file) { return Error{static_cast<qint32>(file.error()), file.errorString(), QStringLiteral("QFile")}; }

// One entry, without its code 0; the line feed of the one before is dropped.
bool takeEntry(QByteArrayView bytes, Reading& reading, const std::function<void(const DeviceEntry&)>& row)
{
    if (bytes.startsWith('\n'))
        bytes = bytes.sliced(1);
    if (bytes.isEmpty())
        return true;
    if (!bytes.isValidUtf8())
        return false;
    const QString text = QString::fromUtf8(bytes);
    if (!PendingItemText::isDatabaseRow(text))
        return false;
    const std::optional<DeviceEntry> entry = parseUnstoredRow(text);
    if (!entry)
        return false;
    row(*entry);
    ++reading.rows;
    return true;
}

// The first free name beside the file, so an earlier damaged copy stays too.
QString setAside(const QString& path)
{
    QString copy = path + QStringLiteral(".damaged");
    for (int n = 2; QFile::exists(copy) && n < 1000; ++n)
        copy = path + QStringLiteral(".damaged.") + QString::number(n);
    return QFile::rename(path, copy) ? copy : QString();
}

void showDamage(const QString& path, const Reading& reading, const QString& copy)
{
    const QString reason = reading.error ? localFileErrorText(reading.error->message) : QString();
    const QString text =
        translated(QStringLiteral("Die Datei %1 mit den Geräten, die die Datenbank beim letzten Beenden nicht übernommen "
                                  "hatte, kann nicht vollständig gelesen werden"),
                   QStringLiteral("The file %1 with the devices that the database had not taken at the last stop cannot "
                                  "be read completely"))
            .arg(path)
        + (reading.error ? QStringLiteral(": ") + reason : QString())
        + (reading.damaged > 0
               ? translated(QStringLiteral(" (beschädigte Einträge: %1)"), QStringLiteral(" (damaged entries: %1)"))
                     .arg(reading.damaged)
               : QString())
        + translated(QStringLiteral(".\r\nDie %1 lesbaren Geräte daraus werden angezeigt und gespeichert. "),
                     QStringLiteral(".\r\nThe %1 readable devices of it are shown and stored. "))
              .arg(reading.rows)
        + (copy.isEmpty()
               ? translated(QStringLiteral("Die Datei kann nicht beiseite gelegt werden: bitte sichern Sie sie, "
                                           "bevor TALU beendet wird."),
                            QStringLiteral("The file cannot be set aside: please save a copy of it before TALU "
                                           "is stopped."))
               : translated(QStringLiteral("Die Datei ist unverändert als %1 aufbewahrt."),
                            QStringLiteral("The file as it was is kept as %1."))
                     .arg(copy));
    logMain(text);
    currentFrontend().showNotice(text, MessageStyle::Warning, QStringLiteral("TALU"));
}

}  // namespace

QString path() { return programDataFolder() + QStringLiteral("/UnstoredRows.txt"); }

void appendRow(QByteArray& bytes, const DeviceEntry& entry)
{
    bytes += PendingItemText::databaseRowItem(entry).toUtf8();
    bytes += '\0';
    bytes += '\n';
}

QByteArray bytesOf(const UnstoredRows& rows, const std::function<DeviceEntry(const DeviceEntry&)>& shownAs)
{
    QByteArray bytes;
    rows.forEach([&](const DeviceEntry& kept) { appendRow(bytes, shownAs ? shownAs(kept) : kept); });
    return bytes;
}

Reading read(const QString& path, const std::function<void(const DeviceEntry&)>& row)
{
    Reading reading;
    QFile file(path);
    if (!file.exists())
        return reading;
    if (!file.open(QIODevice::ReadOnly)) {
        reading.error = fileError(file);
        return reading;
    }
    QByteArray buffer;
    qsizetype scanned = 0;  // the part of the buffer known to hold no code 0
    bool dropping = false;  // inside an over-long entry, up to its end
    for (;;) {
        const QByteArray block = file.read(BlockBytes);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                reading.error = fileError(file);
            break;
        }
        buffer += block;
        qsizetype start = 0;
        for (qsizetype end; (end = buffer.indexOf('\0', scanned)) >= 0; start = scanned = end + 1) {
            if (!dropping && !takeEntry(QByteArrayView(buffer).sliced(start, end - start), reading, row))
                ++reading.damaged;
            dropping = false;
        }
        buffer.remove(0, start);
        scanned = buffer.size();
        if (buffer.size() > MaxEntryBytes) {
            reading.damaged += dropping ? 0 : 1;
            dropping = true;
            buffer.clear();
            scanned = 0;
        }
    }
    // An entry without its code 0 was cut off.
    const QByteArrayView rest = QByteArrayView(buffer).startsWith('\n') ? QByteArrayView(buffer).sliced(1) : QByteArrayView(buffer);
    if (!dropping && !rest.isEmpty())
        ++reading.damaged;
    return reading;
}

qint64 restore(const QString& path, const std::function<void(const DeviceEntry&)>& row)
{
    const Reading reading = read(path, row);
    if (!reading.isSound()) {
        if (reading.error)
            reportFailure(QStringLiteral("Can't ReadUnstoredRows ") + path, *reading.error);
        showDamage(path, reading, setAside(path));
    }
    return reading.rows;
}

bool save(const QString& path, const QByteArray& bytes)
{
    if (bytes.isEmpty() && (!QFile::exists(path) || QFile::remove(path)))
        return true;
    // A file that cannot be removed is emptied: it holds no rows then. The
    // removal is tried again every tick until it succeeds, so a problem is
    // reported once.
    static FileProblems shown;
    const Status written = replaceFile(path, bytes, FileAccess::OwnerOnly);
    if (written) {
        shown.clear(path);
        fileWritten(path);
        return true;
    }
    if (shown.isNew(path, written.error().describe())) {
        reportFailure(QStringLiteral("Can't SaveUnstoredRows ") + path, written.error());
        reportFileProblem(path, written.error().message);
    }
    return false;
}

}  // namespace UnstoredRowsFile
