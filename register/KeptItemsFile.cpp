#include "register/KeptItemsFile.h"

#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/FileReplace.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

#include <QByteArrayView>
#include <QFile>

namespace KeptItemsFile {

namespace {

constexpr qint64 BlockBytes = 1 << 20;
// An item is a few hundred bytes; anything longer is no item, and is dropped
// without holding the rest of the file in memory.
constexpr qsizetype MaxEntryBytes = 64 * 1024;

Error fileError(const QFile& file) { return Error{static_cast<qint32>(file.error()), file.errorString(), QStringLiteral("QFile")}; }

// One entry, without its code 0; the line feed of the one before is dropped.
bool takeEntry(QByteArrayView bytes, Reading& reading, const Take& take)
{
    if (bytes.startsWith('\n'))
        bytes = bytes.sliced(1);
    if (bytes.isEmpty())
        return true;
    if (!bytes.isValidUtf8() || !take(QString::fromUtf8(bytes)))
        return false;
    ++reading.items;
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

void showDamage(const QString& path, const Reading& reading, const QString& copy, const Kind& kind)
{
    const QString reason = reading.error ? localFileErrorText(reading.error->message) : QString();
    const QString text =
        translated(QStringLiteral("Die Datei %1 mit ") + kind.holdsGerman + QStringLiteral(" kann nicht vollständig gelesen werden"),
                   QStringLiteral("The file %1 with ") + kind.holdsEnglish + QStringLiteral(" cannot be read completely"))
            .arg(path)
        + (reading.error ? QStringLiteral(": ") + reason : QString())
        + (reading.damaged > 0
               ? translated(QStringLiteral(" (beschädigte Einträge: %1)"), QStringLiteral(" (damaged entries: %1)"))
                     .arg(reading.damaged)
               : QString())
        + QStringLiteral(".\r\n") + translated(kind.readableGerman, kind.readableEnglish).arg(reading.items)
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

QString path(const Kind& kind) { return programDataFolder() + QLatin1Char('/') + kind.previousKey.keyName() + QStringLiteral(".txt"); }

void appendItem(QByteArray& bytes, const QString& item)
{
    bytes += item.toUtf8();
    bytes += '\0';
    bytes += '\n';
}

Reading read(const QString& path, const Take& take)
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
            if (!dropping && !takeEntry(QByteArrayView(buffer).sliced(start, end - start), reading, take))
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

qint64 restore(const QString& path, const Take& take, const Kind& kind)
{
    const Reading reading = read(path, take);
    if (!reading.isSound()) {
        if (reading.error)
            reportFailure(QStringLiteral("Can't Read") + kind.previousKey.keyName() + QLatin1Char(' ') + path, *reading.error);
        showDamage(path, reading, setAside(path), kind);
    }
    return reading.items;
}

bool save(const QString& path, const QByteArray& bytes, const Kind& kind)
{
    if (bytes.isEmpty() && (!QFile::exists(path) || QFile::remove(path)))
        return true;
    // A file that cannot be removed is emptied: it holds no items then. The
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
        reportFailure(QStringLiteral("Can't Save") + kind.previousKey.keyName() + QLatin1Char(' ') + path, written.error());
        reportFileProblem(path, written.error().message);
    }
    return false;
}

bool saveAtStop(const QString& path, const QByteArray& bytes, const Kind& kind)
{
    if (save(path, bytes, kind)) {
        writeSetting(kind.previousKey, QString());
        return true;
    }
    // A few still fit where a previous version kept them, in its form.
    if (bytes.size() > MaxSettingsFileBytes / 4)
        return false;
    QByteArray items = bytes;
    items.replace(QByteArrayView("\0\n", 2), QByteArrayView("\0", 1));
    writeSetting(kind.previousKey, QString::fromUtf8(items));
    return true;
}

}  // namespace KeptItemsFile
