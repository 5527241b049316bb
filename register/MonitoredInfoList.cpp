/*
 * Queues device reports and stored device rows as texts and applies them one by one to the table,
 * the store, the change actions and the status display. An item is a message of tab-separated
 * fields, then code 3, then the receive time and the address, or both addresses for a stored row.
 * New items are checked before they are queued; UpdateFromList later takes the front one and
 * applyItem cuts it into a DeviceEntry. The queue can be kept in the settings as one text with
 * code 0 after each item. The cuts in applyItem must follow the field order that DatabaseRowItem
 * writes.
 */
#include "register/MonitoredInfoList.h"

#include "register/ChangeActions.h"
#include "register/DeviceStore.h"
#include "register/DeviceTable.h"
#include "register/ListText.h"
#include "register/RegisterSettings.h"
#include "register/StatusDisplay.h"
#include "shell/ErrorReport.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <exception>

namespace {

const QChar ItemEnd(u'\0');
const QChar TimeSeparator(u'\x03');
const QChar Tab(u'\t');

// First field of an item built from a stored row. applyItem tells such items from reports by it.
const QLatin1StringView DatabaseRowMark("--------");
// Address value for the network a report did not come through.
const QLatin1StringView NotCarried("*");

// Queries of these device families arrive like reports; they are only logged.
bool routeFamilyQuery(const QString& item)
{
    for (const char* family : {"VELKO", "ZAT"}) {
        const QString word = QLatin1StringView(family);
        // The match may be anywhere in the item, not just at its start. The log entry leaves out
        // the first nine characters.
        if (item.contains(word + QLatin1Char('@')) || item.contains(word + QLatin1Char('-'))) {
            WriteLog(word, item.mid(9));
            return true;
        }
    }
    return false;
}

// An item leaves the list's separators to the list: code 0 ends an item and
// the first code 3 ends the message, so either inside a field would let a
// sender write the receive time, the address or further items. Such an item
// is refused, as is one without a serial number. Returns why, or nothing.
QString refusal(const QString& item)
{
    // One code 3 is allowed because ReportItem has already put in its own. A report that brings
    // another makes two and is refused.
    if (item.contains(ItemEnd) || item.count(TimeSeparator) > 1)
        return QStringLiteral("Report refused, separator inside a field: ");
    const qsizetype end = item.indexOf(TimeSeparator);
    const QStringView message = QStringView(item).left(end < 0 ? item.size() : end);
    const QList<QStringView> fields = message.split(Tab);
    // Field 0 stands before the serial number. The cut to the maximum length matches the one in
    // applyItem: a field that is blank up to that length would be stored as a blank serial number,
    // whatever follows.
    const QStringView serial = fields.size() > 1 ? fields[1].left(DeviceField::SerialNumberLength) : QStringView();
    if (serial.trimmed().isEmpty())
        return QStringLiteral("Report refused, no serial number: ");
    return QString();
}

bool accepted(const QString& item)
{
    const QString reason = refusal(item);
    if (reason.isEmpty())
        return true;
    constexpr qsizetype Shown = 200;
    // A refused item may be of any length, so the error text shows at most its first 200
    // characters.
    ReportError(reason + item.left(Shown) + (item.size() > Shown ? QStringLiteral("...") : QString()));
    return false;
}

// Ordinal text comparison, so "5.5" and "6.00" are newer than "5.42" and
// "10.00" is not.
bool firmwareCarriesNameAndGsm(const QString& firmwareVersion)
{
    // "5.42" itself does not count as newer, while "5.42a" does.
    return QString::compare(firmwareVersion, QLatin1StringView("5.42"), Qt::CaseSensitive) > 0;
}

}  // namespace

MonitoredInfoList::MonitoredInfoList(DeviceTable& table, DeviceStore& store, ChangeActions& actions,
                                     StatusDisplay& status)
    : m_table(table), m_store(store), m_actions(actions), m_status(status)
{
}

void MonitoredInfoList::AppendMonitoredInfo(const QString& item)
{
    if (item.isEmpty())
        return;
    // Comes before the check, so that a family query without a serial number is logged rather than
    // reported as refused.
    if (routeFamilyQuery(item))
        return;
    if (accepted(item))
        m_items.push_back(item);
}

void MonitoredInfoList::AppendMonitoredInfo(const QString& report, const QDateTime& receiveTime,
                                            const QString& senderAddress)
{
    AppendMonitoredInfo(ReportItem(report, receiveTime, senderAddress));
}

QString MonitoredInfoList::TimeText(const QDateTime& when)
{
    // Local time, in the 19-character form that ReadLastUpdateText accepts.
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString MonitoredInfoList::ReportItem(const QString& report, const QDateTime& receiveTime,
                                      const QString& senderAddress)
{
    return report + TimeSeparator + TimeText(receiveTime) + Tab + senderAddress;
}

QString MonitoredInfoList::DatabaseRowItem(const DeviceEntry& entry)
{
    // A stored text with the list's separators (written before they were
    // refused) shows them as blanks rather than losing the row.
    auto field = [](const QString& text) {
        QString clean = text;
        for (QChar& c : clean) {
            if (c == ItemEnd || c == TimeSeparator || c == Tab)
                c = QLatin1Char(' ');
        }
        return clean;
    };
    // "*" is not written into the item, so such an address comes back from applyItem as an empty
    // text.
    auto address = [&](const QString& text) { return text == NotCarried ? QString() : field(text); };
    QString item = DatabaseRowMark;
    for (const QString* text : {&entry.SerialNumber, &entry.TargetName, &entry.DeviceName, &entry.FirmwareVersion,
                                &entry.LastNetwork, &entry.RemotePort, &entry.RemotePhrase, &entry.VdSGprsPort,
                                &entry.VdSLanPort})
        item += Tab + field(*text);
    item += Tab + QString::number(entry.RemoteProt) + Tab + field(entry.GsmNumber);
    // The GPRS address takes the place a report uses for its sender; the LAN address follows it,
    // as applyItem expects.
    item += TimeSeparator + field(entry.LastUpdate) + Tab + address(entry.GprsIpAddress) + Tab
            + address(entry.LanIpAddress) + Tab;
    return item;
}

QString MonitoredInfoList::listText() const
{
    QString text;
    for (const QString& item : m_items)
        AddToList(text, item, ItemEnd);
    return text;
}

void MonitoredInfoList::appendListText(const QString& text)
{
    if (text.isEmpty())
        return;
    QStringList pieces = text.split(ItemEnd);
    // The terminator after the last item makes split return one empty piece too many: "a", code 0,
    // "b", code 0 gives "a", "b" and "".
    if (text.endsWith(ItemEnd))
        pieces.removeLast();
    // Kept by an older version: checked like a new report.
    for (QString& piece : pieces) {
        if (accepted(piece))
            m_items.push_back(std::move(piece));
    }
}

void MonitoredInfoList::RestoreUpdateList()
{
    appendListText(GetSettingString(QLatin1StringView(RegisterSettings::UpdateList.section),
                                    QLatin1StringView(RegisterSettings::UpdateList.key), QString()));
}

void MonitoredInfoList::SaveUpdateList() const
{
    SaveSettingString(QLatin1StringView(RegisterSettings::UpdateList.section),
                      QLatin1StringView(RegisterSettings::UpdateList.key), listText());
}

bool MonitoredInfoList::frontIsDatabaseRow() const
{
    // The tab must follow at once, so a first field that merely begins with the mark does not
    // count, just as applyItem compares the whole field.
    return !m_items.empty() && m_items.front().startsWith(DatabaseRowMark)
           && m_items.front().size() > DatabaseRowMark.size() && m_items.front().at(DatabaseRowMark.size()) == QLatin1Char('\t');
}

void MonitoredInfoList::UpdateFromList()
{
    if (m_items.empty())
        return;
    // Taken off before parsing: an item that fails is never retried.
    QString item = std::move(m_items.front());
    m_items.pop_front();
    // Stays false when applyItem throws, so an exception and a plain failure both end in the one
    // report below.
    bool applied = false;
    try {
        applied = applyItem(std::move(item));
    } catch (const std::exception& e) {
        RaiseException(e);
    }
    if (!applied)
        ReportError(QStringLiteral("Can't UpdateFromList") + ErrorSuffix(QStringLiteral(": ")));
}

bool MonitoredInfoList::applyItem(QString item)
{
    // The first code 3 divides the item: the time and addresses are cut from tail, the device's
    // own fields from message.
    const qsizetype separator = item.indexOf(TimeSeparator);
    if (separator < 0) {
        RaiseError(5, QStringLiteral("Report without receive time"), QStringLiteral("MonitoredInfoList"));
        return false;
    }
    QString tail = item.mid(separator + 1);
    QString message = item.left(separator);

    DeviceEntry entry;
    entry.LastUpdate = TakeField(tail, DeviceField::LastUpdateLength);
    const QString sender = TakeField(tail, DeviceField::IpAddressLength);

    // The first field is removed whatever it holds, so the serial number comes next for reports
    // and stored rows alike.
    const bool fromDatabase = CutToken(message, Tab) == DatabaseRowMark;
    entry.SerialNumber = TakeField(message, DeviceField::SerialNumberLength);
    entry.TargetName = TakeField(message, DeviceField::TargetNameLength);
    const QString generatedName = entry.TargetName + QLatin1Char(' ') + entry.SerialNumber;
    // A stored row has its name here, ahead of the firmware version. A report has none at this
    // place; newer firmware sends it near the end.
    entry.DeviceName = fromDatabase ? TakeField(message, DeviceField::DeviceNameLength) : generatedName;
    if (entry.DeviceName.isEmpty())
        entry.DeviceName = generatedName;

    entry.FirmwareVersion = TakeField(message, DeviceField::FirmwareVersionLength);
    entry.LastNetwork = TakeField(message, DeviceField::LastNetworkLength);

    // A stored row brings both addresses. A report brings just its sender's, which belongs to the
    // network it names; the other is marked as not carried.
    if (fromDatabase) {
        entry.GprsIpAddress = sender;
        entry.LanIpAddress = TakeField(tail, DeviceField::IpAddressLength);
    } else if (entry.LastNetwork == QLatin1StringView("GPRS")) {
        entry.GprsIpAddress = sender;
        entry.LanIpAddress = NotCarried;
    } else if (entry.LastNetwork == QLatin1StringView("LAN")) {
        entry.LanIpAddress = sender;
        entry.GprsIpAddress = NotCarried;
    } else {
        // An unknown network does not stop the report: the row is still written, and the sender's
        // address appears in the log alone.
        ReportError(QStringLiteral("Invalid network: ") + entry.LastNetwork);
        entry.GprsIpAddress = NotCarried;
        entry.LanIpAddress = NotCarried;
    }

    entry.RemotePort = TakeField(message, DeviceField::PortLength);
    entry.RemotePhrase = TakeField(message, DeviceField::RemotePhraseLength);
    entry.VdSGprsPort = TakeField(message, DeviceField::PortLength);
    entry.VdSLanPort = TakeField(message, DeviceField::PortLength);
    bool protocolFits = false;
    entry.RemoteProt = CutIntToken(message, Tab, &protocolFits);
    // Leaves before the table or the store is touched, so a protocol number such as 40000 drops
    // the whole item.
    if (!protocolFits)
        return false;

    // For firmware up to "5.42" the rest of the message stays unread, a stored row's GSM number
    // included. The version must therefore be cut before this point.
    if (firmwareCarriesNameAndGsm(entry.FirmwareVersion) && !message.isEmpty()) {
        if (!fromDatabase) {
            entry.DeviceName = TakeField(message, DeviceField::DeviceNameLength);
            // A device without a configured name keeps the generated one.
            if (entry.DeviceName.isEmpty())
                entry.DeviceName = generatedName;
        }
        entry.GsmNumber = TakeField(message, DeviceField::GsmNumberLength);
    }

    // Built once the name is final, so the status line shows the configured name where the report
    // brought one.
    const QString lastUpdateText = entry.LastUpdate + QStringLiteral(": ") + entry.DeviceName + QStringLiteral(" (")
                                   + entry.LastNetwork + QLatin1Char(')');

    if (!fromDatabase) {
        WriteLog(QStringLiteral("IPAds"), entry.TargetName + QStringLiteral(" SN ") + entry.SerialNumber
                                              + QStringLiteral(" FW ") + entry.FirmwareVersion + QStringLiteral(": ")
                                              + entry.LastNetwork + QLatin1Char(' ') + sender);
    }
    m_table.UpsertDeviceRow(entry);
    // A row that came from the database is not written back to it.
    if (!fromDatabase)
        m_store.StoreEntry(entry);
    // The table, and for a report the store, have been given the entry by now. A failure here
    // undoes neither; it skips the status line and lets UpdateFromList report the item.
    if (!m_actions.DoChangeActions(entry, fromDatabase))
        return false;
    m_status.ShowLastUpdate(Tr(QStringLiteral("Letztes Update: "), QStringLiteral("Last Update: ")) + lastUpdateText);
    return true;
}
