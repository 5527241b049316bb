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
    FieldReader message(QStringView(item).left(separator));
    FieldReader tail(QStringView(item).mid(separator + 1));
    DeviceEntry entry;
    entry.LastUpdate = tail.take(DeviceField::LastUpdateLength);
    entry.GprsIpAddress = tail.take(DeviceField::IpAddressLength);
    entry.LanIpAddress = tail.take(DeviceField::IpAddressLength);

    message.next();  // the mark
    entry.SerialNumber = message.take(DeviceField::SerialNumberLength);
    entry.TargetName = message.take(DeviceField::TargetNameLength);
    entry.DeviceName = message.take(DeviceField::DeviceNameLength);
    if (entry.DeviceName.isEmpty())
        entry.DeviceName = entry.TargetName + QLatin1Char(' ') + entry.SerialNumber;
    entry.FirmwareVersion = message.take(DeviceField::FirmwareVersionLength);
    entry.LastNetwork = message.take(DeviceField::LastNetworkLength);
    entry.remotePort = message.take(DeviceField::PortLength);
    entry.RemotePhrase = message.take(DeviceField::RemotePhraseLength);
    entry.VdSGprsPort = message.take(DeviceField::PortLength);
    entry.VdSLanPort = message.take(DeviceField::PortLength);
    const Result<qint16> protocol = message.takeInt16();
    if (!protocol)
        return UnreadableItem{UnreadableItem::Fault::ProtocolOverflow, item};
    entry.RemoteProt = *protocol;
    if (firmwareCarriesNameAndGsm(entry.FirmwareVersion) && !message.atEnd())
        entry.GsmNumber = message.take(DeviceField::GsmNumberLength);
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
    return report.message + TimeSeparator + receiveTimeText(report.receivedAt) + Tab + report.senderAddress;
}

QString databaseRowItem(const DeviceEntry& entry)
{
    auto address = [](const QString& text) { return text == notCarried ? QString() : cleanField(text); };
    QString item = DatabaseRowMark;
    for (const QString* text : {&entry.SerialNumber, &entry.TargetName, &entry.DeviceName, &entry.FirmwareVersion,
                                &entry.LastNetwork, &entry.remotePort, &entry.RemotePhrase, &entry.VdSGprsPort,
                                &entry.VdSLanPort})
        item += Tab + cleanField(*text);
    item += Tab + QString::number(entry.RemoteProt) + Tab + cleanField(entry.GsmNumber);
    item += TimeSeparator + cleanField(entry.LastUpdate) + Tab + address(entry.GprsIpAddress) + Tab
            + address(entry.LanIpAddress) + Tab;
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
    report.receivedAt = QDateTime::fromString(tail.take(DeviceField::LastUpdateLength),
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    report.senderAddress = tail.take(DeviceField::IpAddressLength);
    return report;
}

}  // namespace PendingItemText
