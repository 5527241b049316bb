#include "register/PendingReports.h"

#include "register/ChangeActions.h"
#include "register/DeviceStore.h"
#include "register/DeviceTable.h"
#include "register/ListText.h"
#include "register/RegisterSettings.h"
#include "register/StatusDisplay.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <exception>

namespace {

const QChar itemEnd(u'\0');
const QChar timeSeparator(u'\x03');
const QChar tab(u'\t');

const QLatin1StringView databaseRowMark("--------");
const QLatin1StringView notCarried("*");

// Queries of these device families arrive like reports; they are only logged.
bool routeFamilyQuery(const QString& item)
{
    for (const char* family : {"VELKO", "ZAT"}) {
        const QString word = QLatin1StringView(family);
        if (item.contains(word + QLatin1Char('@')) || item.contains(word + QLatin1Char('-'))) {
            writeLog(word, item.mid(9));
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
    if (item.contains(itemEnd) || item.count(timeSeparator) > 1)
        return QStringLiteral("Report refused, separator inside a field: ");
    const qsizetype end = item.indexOf(timeSeparator);
    const QStringView message = QStringView(item).left(end < 0 ? item.size() : end);
    const QList<QStringView> fields = message.split(tab);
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
    reportError(reason + item.left(Shown) + (item.size() > Shown ? QStringLiteral("...") : QString()));
    return false;
}

// Ordinal text comparison, so "5.5" and "6.00" are newer than "5.42" and
// "10.00" is not.
bool firmwareCarriesNameAndGsm(const QString& firmwareVersion)
{
    return QString::compare(firmwareVersion, QLatin1StringView("5.42"), Qt::CaseSensitive) > 0;
}

}  // namespace

PendingReports::PendingReports(DeviceTable& table, DeviceStore& store, ChangeActions& actions,
                                     StatusDisplay& status)
    : m_table(table), m_store(store), m_actions(actions), m_status(status)
{
}

void PendingReports::appendReport(const QString& item)
{
    if (item.isEmpty())
        return;
    if (routeFamilyQuery(item))
        return;
    if (accepted(item))
        m_items.push_back(item);
}

void PendingReports::appendReport(const QString& report, const QDateTime& receiveTime,
                                            const QString& senderAddress)
{
    appendReport(reportItem(report, receiveTime, senderAddress));
}

QString PendingReports::timeText(const QDateTime& when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString PendingReports::reportItem(const QString& report, const QDateTime& receiveTime,
                                      const QString& senderAddress)
{
    return report + timeSeparator + timeText(receiveTime) + tab + senderAddress;
}

QString PendingReports::databaseRowItem(const DeviceEntry& entry)
{
    // A stored text with the list's separators (written before they were
    // refused) shows them as blanks rather than losing the row.
    auto field = [](const QString& text) {
        QString clean = text;
        for (QChar& c : clean) {
            if (c == itemEnd || c == timeSeparator || c == tab)
                c = QLatin1Char(' ');
        }
        return clean;
    };
    auto address = [&](const QString& text) { return text == notCarried ? QString() : field(text); };
    QString item = databaseRowMark;
    for (const QString* text : {&entry.SerialNumber, &entry.TargetName, &entry.DeviceName, &entry.FirmwareVersion,
                                &entry.LastNetwork, &entry.remotePort, &entry.RemotePhrase, &entry.VdSGprsPort,
                                &entry.VdSLanPort})
        item += tab + field(*text);
    item += tab + QString::number(entry.RemoteProt) + tab + field(entry.GsmNumber);
    item += timeSeparator + field(entry.LastUpdate) + tab + address(entry.GprsIpAddress) + tab
            + address(entry.LanIpAddress) + tab;
    return item;
}

QString PendingReports::listText() const
{
    QString text;
    for (const QString& item : m_items)
        addToList(text, item, itemEnd);
    return text;
}

void PendingReports::appendListText(const QString& text)
{
    if (text.isEmpty())
        return;
    QStringList pieces = text.split(itemEnd);
    if (text.endsWith(itemEnd))
        pieces.removeLast();
    // Kept by an older version: checked like a new report.
    for (QString& piece : pieces) {
        if (accepted(piece))
            m_items.push_back(std::move(piece));
    }
}

void PendingReports::restoreUpdateList()
{
    appendListText(readSetting(RegisterSettings::UpdateList));
}

void PendingReports::saveUpdateList() const
{
    writeSetting(RegisterSettings::UpdateList, listText());
}

bool PendingReports::frontIsDatabaseRow() const
{
    return !m_items.empty() && m_items.front().startsWith(databaseRowMark)
           && m_items.front().size() > databaseRowMark.size() && m_items.front().at(databaseRowMark.size()) == QLatin1Char('\t');
}

void PendingReports::updateFromList()
{
    if (m_items.empty())
        return;
    // Taken off before parsing: an item that fails is never retried.
    QString item = std::move(m_items.front());
    m_items.pop_front();
    Status applied;
    try {
        applied = applyItem(std::move(item));
    } catch (const std::exception& e) {
        applied = Error::fromException(e);
    }
    if (!applied)
        reportFailure(QStringLiteral("Can't UpdateFromList"), applied.error());
}

Status PendingReports::applyItem(QString item)
{
    const qsizetype separator = item.indexOf(timeSeparator);
    if (separator < 0)
        return Error{5, QStringLiteral("Report without receive time"), QStringLiteral("MonitoredInfoList")};
    QString tail = item.mid(separator + 1);
    QString message = item.left(separator);

    DeviceEntry entry;
    entry.LastUpdate = takeField(tail, DeviceField::LastUpdateLength);
    const QString sender = takeField(tail, DeviceField::IpAddressLength);

    const bool fromDatabase = cutToken(message, tab) == databaseRowMark;
    entry.SerialNumber = takeField(message, DeviceField::SerialNumberLength);
    entry.TargetName = takeField(message, DeviceField::TargetNameLength);
    const QString generatedName = entry.TargetName + QLatin1Char(' ') + entry.SerialNumber;
    entry.DeviceName = fromDatabase ? takeField(message, DeviceField::DeviceNameLength) : generatedName;
    if (entry.DeviceName.isEmpty())
        entry.DeviceName = generatedName;

    entry.FirmwareVersion = takeField(message, DeviceField::FirmwareVersionLength);
    entry.LastNetwork = takeField(message, DeviceField::LastNetworkLength);

    if (fromDatabase) {
        entry.GprsIpAddress = sender;
        entry.LanIpAddress = takeField(tail, DeviceField::IpAddressLength);
    } else if (entry.LastNetwork == QLatin1StringView("GPRS")) {
        entry.GprsIpAddress = sender;
        entry.LanIpAddress = notCarried;
    } else if (entry.LastNetwork == QLatin1StringView("LAN")) {
        entry.LanIpAddress = sender;
        entry.GprsIpAddress = notCarried;
    } else {
        reportError(QStringLiteral("Invalid network: ") + entry.LastNetwork);
        entry.GprsIpAddress = notCarried;
        entry.LanIpAddress = notCarried;
    }

    entry.remotePort = takeField(message, DeviceField::PortLength);
    entry.RemotePhrase = takeField(message, DeviceField::RemotePhraseLength);
    entry.VdSGprsPort = takeField(message, DeviceField::PortLength);
    entry.VdSLanPort = takeField(message, DeviceField::PortLength);
    const Result<qint16> protocol = cutIntToken(message, tab);
    if (!protocol)
        return protocol.error();
    entry.RemoteProt = *protocol;

    if (firmwareCarriesNameAndGsm(entry.FirmwareVersion) && !message.isEmpty()) {
        if (!fromDatabase) {
            entry.DeviceName = takeField(message, DeviceField::DeviceNameLength);
            // A device without a configured name keeps the generated one.
            if (entry.DeviceName.isEmpty())
                entry.DeviceName = generatedName;
        }
        entry.GsmNumber = takeField(message, DeviceField::GsmNumberLength);
    }

    if (!fromDatabase) {
        writeLog(QStringLiteral("IPAds"), entry.TargetName + QStringLiteral(" SN ") + entry.SerialNumber
                                              + QStringLiteral(" FW ") + entry.FirmwareVersion + QStringLiteral(": ")
                                              + entry.LastNetwork + QLatin1Char(' ') + sender);
    }
    m_table.upsertDeviceRow(entry);
    if (!fromDatabase)
        m_store.storeEntry(entry);
    if (Status acted = m_actions.doChangeActions(entry, fromDatabase); !acted)
        return acted;
    m_status.showLastUpdate(LastUpdateStatus::of(entry));
    return {};
}
