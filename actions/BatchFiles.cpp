#include "actions/BatchFiles.h"

#include "register/ExpandPlaceholders.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTemplateMark = QStringLiteral("REM ");

QString singleLine(QString text)
{
    for (QChar& c : text) {
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    }
    return text;
}

// A device text with a path separator would move the pattern into another
// folder; such a pattern names no file.
bool carriesPathSeparator(const DeviceEntry& entry)
{
    for (const QString* text : {&entry.serialNumber, &entry.targetName, &entry.deviceName, &entry.firmwareVersion,
                                &entry.lastNetwork, &entry.gprsIpAddress, &entry.gsmNumber, &entry.lanIpAddress,
                                &entry.lastUpdate, &entry.remotePhrase, &entry.remotePort, &entry.vdsLanPort,
                                &entry.vdsGprsPort}) {
        if (text->contains(QLatin1Char('/')))
            return true;
    }
    return false;
}

}  // namespace

DeviceEntry singleLineEntry(const DeviceEntry& entry)
{
    DeviceEntry e = entry;
    for (QString* text : {&e.serialNumber, &e.targetName, &e.deviceName, &e.firmwareVersion, &e.lastNetwork,
                          &e.gprsIpAddress, &e.gsmNumber, &e.lanIpAddress, &e.lastUpdate, &e.remotePhrase,
                          &e.remotePort, &e.vdsLanPort, &e.vdsGprsPort})
        *text = singleLine(*text);
    return e;
}

QStringList matchingBatchFiles(const QString& folder, const QString& namePattern)
{
    // Only "*" and "?" are wildcards; everything else matches itself.
    QString expression;
    for (QChar c : namePattern) {
        if (c == u'*')
            expression += QStringLiteral(".*");
        else if (c == u'?')
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression matcher(QRegularExpression::anchoredPattern(expression),
                                     QRegularExpression::CaseInsensitiveOption
                                         | QRegularExpression::DotMatchesEverythingOption);
    QStringList names;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (matcher.match(name).hasMatch())
            names << name;
    }
    return names;
}

void updateBatches(const DeviceEntry& entry, const QString& pattern)
{
    try {
        if (carriesPathSeparator(entry) && pattern.contains(QLatin1Char('<'))) {
            debugTrace(QStringLiteral("UpdateBatches: device text with a path separator"));
            return;
        }
        const QString expanded = expandPlaceholders(entry, pattern);
        const qsizetype slash = expanded.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : expanded.left(slash);
        // The complete list first, so rewriting does not disturb the listing.
        // A pattern without a folder part names files of the current folder.
        const QStringList names =
            matchingBatchFiles(slash == 0 ? QStringLiteral("/") : folder, expanded.mid(slash + 1));
        for (const QString& name : names)
            updateBatchFile(entry, slash < 0 ? name : folder + QLatin1Char('/') + name);
    } catch (const std::exception& e) {
        debugTrace(QStringLiteral("Can't UpdateBatches: ") + Error::fromException(e).describe());
    }
}

QString regenerateBatchLines(const DeviceEntry& entry, const QStringList& lines)
{
    const DeviceEntry safe = singleLineEntry(entry);
    QString output;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!line.startsWith(kTemplateMark)) {
            output += line + kCrLf;
            continue;
        }
        const QString expanded = expandPlaceholders(safe, line.mid(kTemplateMark.size()));
        output += line + kCrLf;
        if (expanded == line)
            continue;
        ++i;  // the regenerated line takes the place of the next one
        output += expanded + kCrLf;
    }
    return output;
}

void updateBatchFile(const DeviceEntry& entry, const QString& path)
{
    // A file that cannot be read, and an empty one, hold no template: both stay as they are.
    const std::optional<QByteArray> bytes = readFileBytes(path);
    if (!bytes || bytes->isEmpty())
        return;
    // The file is the operator's: it keeps its encoding, and it is not
    // written at all when no line changes.
    const DecodedText decoded = decodeFileText(*bytes);
    const QString text = crLfLines(decoded.text, true);
    if (text == kCrLf)
        return;
    QStringList lines = text.split(kCrLf);
    lines.removeLast();  // after the final line end
    const QByteArray updated = encodeFileText(regenerateBatchLines(entry, lines), decoded.encoding);
    if (updated != *bytes)
        writeFileBytes(path, updated);
}
