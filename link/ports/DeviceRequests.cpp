#include "link/ports/DeviceRequests.h"

#include "link/LinkText.h"
#include "register/DeviceTable.h"
#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/TimeText.h"
#include "shell/TraceFlags.h"

#include <QRandomGenerator>

#include <exception>

namespace {

const QChar tab(u'\t');
constexpr char16_t NoBreakSpace = 0xA0;  // one byte on the link, as every Latin-1 character

// Text that has a quote at either end already is left as it is.
QString singleQuoted(const QString& text)
{
    if (text.startsWith(QLatin1Char('\'')) || text.endsWith(QLatin1Char('\'')))
        return text;
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Removes blanks only; TABs and line ends stay, unlike with QString::trimmed().
QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

QString addressFor(const DeviceEntry& entry, const QString& network)
{
    const QString which = network.isEmpty() ? entry.lastNetwork : network;
    QString address;
    if (which == QLatin1String("GPRS"))
        address = entry.gprsIpAddress;
    else if (which == QLatin1String("LAN"))
        address = entry.lanIpAddress;
    return address == QLatin1String("*") ? QString() : address;
}

// A device text in an answer: its fields are TAB-separated and the device
// list's lines end in CR LF, so a control character inside a text could fake
// a field or a device line. Each becomes a blank. A blank followed by "$"
// would end the frame there (the checksum mark) and the answer could never be
// sent: that blank becomes a no-break space, which reads the same.
QString answerText(const QString& text)
{
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        QChar& c = clean[i];
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
        if (c == QLatin1Char(' ') && i + 1 < clean.size() && clean[i + 1] == QLatin1Char('$'))
            c = QChar(NoBreakSpace);
    }
    return clean;
}

bool hasAddress(const QString& address)
{
    return !address.isEmpty() && address != QLatin1String("*");
}

}  // namespace

DeviceRequests::DeviceRequests(const DeviceTable& table, const Clock& clock) : m_table(table), m_clock(clock) {}

QString DeviceRequests::answer(const QString& message, const QString& peer) const
{
    return randomHexPrefix() + tab + evaluate(message, peer);
}

QString DeviceRequests::evaluate(const QString& message, const QString& peer) const
{
    QString rest;
    try {
        const qsizetype query = message.indexOf(QLatin1String("Query"));
        if (query < 0)
            return formatWithPattern(m_clock.now(), QString::fromLatin1(IsoDateTimePattern)) + tab + peer;
        rest = message.mid(query + 6);
        if (keywordMatch(QStringLiteral("Devices"), rest))
            return queryDeviceList();
        QString network;
        if (keywordMatch(QStringLiteral("GPRS"), rest))
            network = QStringLiteral("GPRS");
        if (keywordMatch(QStringLiteral("LAN"), rest))
            network = QStringLiteral("LAN");
        if (rest.startsWith(QLatin1Char('"'))) {
            QString name = rest;
            if (name.size() >= 2 && name.endsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2);
            return queryDeviceInfo(network, QString(), name);
        }
        return queryDeviceInfo(network, rest.left(8), QString());
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Error evaluating TALU cmd ") + singleQuoted(rest), Error::fromException(e));
        return QString();
    }
}

QString DeviceRequests::queryDeviceInfo(const QString& network, const QString& serialNumber,
                                        const QString& deviceName) const
{
    if (isTraceOn(TraceCategory::Query))
        writeLog(QStringLiteral("Queries"), QStringLiteral("QueryDeviceInfo: network ") + singleQuoted(network) +
                                                QStringLiteral(", SN ") + singleQuoted(serialNumber) +
                                                QStringLiteral(", name ") + singleQuoted(deviceName));
    int found = -1;
    if (!serialNumber.isEmpty()) {
        found = m_table.findRowBySerial(serialNumber.toUpper());
    } else if (!deviceName.isEmpty()) {
        for (int row = 1; row <= m_table.rowCount() && found < 0; ++row) {
            if (m_table.cell(row, DeviceColumn::DeviceName).compare(deviceName, Qt::CaseInsensitive) == 0)
                found = row;
        }
    }
    if (found < 0)
        return QStringLiteral("Not found");
    const DeviceEntry entry = m_table.readDeviceRow(found);
    QStringList fields({entry.targetName, entry.firmwareVersion, addressFor(entry, network), entry.remotePhrase,
                        entry.remotePort, entry.vdsGprsPort, entry.vdsLanPort, QString::number(entry.remoteProt),
                        entry.gsmNumber});
    for (QString& field : fields)
        field = answerText(field);
    return fields.join(tab);
}

QString DeviceRequests::queryDeviceList() const
{
    try {
        QString list;
        for (int row = 1; row <= m_table.rowCount(); ++row) {
            const DeviceEntry entry = m_table.readDeviceRow(row);
            list += answerText(entry.targetName) + tab + answerText(entry.serialNumber) + tab
                    + answerText(entry.deviceName) + tab + QString::number(entry.remoteProt);
            if (hasAddress(entry.lanIpAddress))
                list += tab + QStringLiteral("LAN");
            if (hasAddress(entry.gprsIpAddress))
                list += tab + QStringLiteral("GPRS");
            list += QStringLiteral("\r\n");
        }
        return list;
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Can't QueryDeviceList"), Error::fromException(e));
        return QString();
    }
}

QString DeviceRequests::randomHexPrefix()
{
    QString prefix;
    for (int i = 0; i < 4; ++i)
        prefix += hexByte(static_cast<int>(QRandomGenerator::global()->bounded(256)));
    return prefix;
}

bool DeviceRequests::keywordMatch(const QString& keyword, QString& rest)
{
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    const qsizetype wordLength = blank < 0 ? rest.size() : blank;
    qsizetype n = keyword.size();
    if (wordLength > 0 && wordLength < n)
        n = wordLength;
    if (rest.size() < n || QStringView(rest).left(n).compare(QStringView(keyword).left(n), Qt::CaseInsensitive) != 0)
        return false;
    rest = trimBlanks(rest.mid(n));
    return true;
}
