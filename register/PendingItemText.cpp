/*
 * Converts pending items between their typed and their stored form. itemText() picks the writer by
 * type; parseItem() looks for code 3 first, then for the row mark, and reads the fields with
 * FieldReader. The field order in databaseRowItem() and parseDatabaseRow() must stay the same. An
 * item that cannot be read keeps its stored text, so writing it again changes nothing.
 */
#include "register/PendingItemText.h"

#include "register/ListText.h"

namespace PendingItemText {

namespace {

constexpr QChar Tab = u'\t';
const QLatin1StringView notCarried("*");

// A stored text with the list's separators (written before they were
// refused) shows them as blanks rather than losing the row.
QString cleanField(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        if (c == ItemEnd || c == TimeSeparator || c == Tab)
            c = QLatin1Char(' ');
    }
    return clean;
}

// A database-row item as every version read it back.
PendingItem parseDatabaseRow(const QString& item, qsizetype separator)
{
    // Both readers only view the item; take() copies each field out. Fields are known by position
    // alone, so leaving one out would shift those after it.
    FieldReader message(QStringView(item).left(separator));
    FieldReader tail(QStringView(item).mid(separator + 1));
    DeviceEntry entry;
    entry.lastUpdate = tail.take(DeviceField::LastUpdateLength);
    entry.gprsIpAddress = tail.take(DeviceField::IpAddressLength);
    entry.lanIpAddress = tail.take(DeviceField::IpAddressLength);

    message.next();  // the mark
    entry.serialNumber = message.take(DeviceField::SerialNumberLength);
    entry.targetName = message.take(DeviceField::TargetNameLength);
    entry.deviceName = message.take(DeviceField::DeviceNameLength);
    // An empty name is generated from target name and serial number: "T1" and "42" give "T1 42".
    if (entry.deviceName.isEmpty())
        entry.deviceName = entry.targetName + QLatin1Char(' ') + entry.serialNumber;
    entry.firmwareVersion = message.take(DeviceField::FirmwareVersionLength);
    entry.lastNetwork = message.take(DeviceField::LastNetworkLength);
    entry.remotePort = message.take(DeviceField::PortLength);
    entry.remotePhrase = message.take(DeviceField::RemotePhraseLength);
    entry.vdsGprsPort = message.take(DeviceField::PortLength);
    entry.vdsLanPort = message.take(DeviceField::PortLength);
    const Result<qint16> protocol = message.takeInt16();
    // A value such as 40000 does not fit 16 bits; the whole item is kept, not the fields read so
    // far.
    if (!protocol)
        return UnreadableItem{UnreadableItem::Fault::ProtocolOverflow, item};
    entry.remoteProt = *protocol;
    // databaseRowItem() writes a GSM field for every firmware, but it is taken only where the
    // version sorts after "5.42".
    if (firmwareCarriesNameAndGsm(entry.firmwareVersion) && !message.atEnd())
        entry.gsmNumber = message.take(DeviceField::GsmNumberLength);
    return entry;
}

}  // namespace

QString receiveTimeText(const QDateTime& when)
{
    if (!when.isValid())
        return QString();
    const QDate date = when.date();
    const QTime time = when.time();
    QString text(DeviceField::LastUpdateLength, Qt::Uninitialized);
    QChar* out = text.data();
    const auto put = [out](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[at + i] = QChar(u'0' + value % 10);
    };
    // The text starts uninitialized, so these steps must fill every place from 0 to 18. The year
    // is held to four digits, as a negative one would give characters that are no digits.
    put(0, qBound(0, date.year(), 9999), 4);
    out[4] = u'-';
    put(5, date.month(), 2);
    out[7] = u'-';
    put(8, date.day(), 2);
    out[10] = u' ';
    put(11, time.hour(), 2);
    out[13] = u':';
    put(14, time.minute(), 2);
    out[16] = u':';
    put(17, time.second(), 2);
    return text;
}

QString reportItem(const DeviceReport& report)
{
    // Nothing is cleaned here: the message must hold no code 3, or parseItem() would end it there.
    return report.message + TimeSeparator + receiveTimeText(report.receivedAt) + Tab + report.senderAddress;
}

QString databaseRowItem(const DeviceEntry& entry)
{
    // An address of "*" is stored empty and so reads back empty, not as "*".
    auto address = [](const QString& text) { return text == notCarried ? QString() : cleanField(text); };
    QString item = DatabaseRowMark;
    for (const QString* text : {&entry.serialNumber, &entry.targetName, &entry.deviceName, &entry.firmwareVersion,
                                &entry.lastNetwork, &entry.remotePort, &entry.remotePhrase, &entry.vdsGprsPort,
                                &entry.vdsLanPort})
        item += Tab + cleanField(*text);
    item += Tab + QString::number(entry.remoteProt) + Tab + cleanField(entry.gsmNumber);
    item += TimeSeparator + cleanField(entry.lastUpdate) + Tab + address(entry.gprsIpAddress) + Tab
            + address(entry.lanIpAddress) + Tab;
    return item;
}

QString itemText(const PendingItem& item)
{
    if (const auto* report = std::get_if<DeviceReport>(&item))
        return reportItem(*report);
    if (const auto* row = std::get_if<DeviceEntry>(&item))
        return databaseRowItem(*row);
    return std::get<UnreadableItem>(item).text;
}

bool isDatabaseRow(QStringView item)
{
    // The TAB must follow directly, so nine dashes are no mark; the size test keeps at() within
    // the text.
    return item.startsWith(DatabaseRowMark) && item.size() > DatabaseRowMark.size()
           && item.at(DatabaseRowMark.size()) == Tab;
}

PendingItem parseItem(const QString& item)
{
    const qsizetype separator = item.indexOf(TimeSeparator);
    if (separator < 0)
        return UnreadableItem{UnreadableItem::Fault::NoReceiveTime, item};
    if (isDatabaseRow(item))
        return parseDatabaseRow(item, separator);
    FieldReader tail(QStringView(item).mid(separator + 1));
    DeviceReport report;
    report.message = item.left(separator);
    // A time that does not parse leaves receivedAt invalid, and the item is still a report;
    // receiveTimeText() then writes it as empty.
    report.receivedAt = QDateTime::fromString(tail.take(DeviceField::LastUpdateLength),
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    report.senderAddress = tail.take(DeviceField::IpAddressLength);
    return report;
}

}  // namespace PendingItemText
