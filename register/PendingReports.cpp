#include "register/PendingReports.h"

#include "platform/FreeMemory.h"
#include "register/ChangeActions.h"
#include "register/DeviceStore.h"
#include "register/DeviceTable.h"
#include "register/ListText.h"
#include "register/PendingItemText.h"
#include "register/RegisterSettings.h"
#include "register/CellColour.h"
#include "register/HistoryRecorder.h"
#include "register/KeptItemsFile.h"
#include "register/StatusDisplay.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <exception>

using PendingItemText::ItemEnd;
using PendingItemText::TimeSeparator;

namespace {

constexpr QChar Tab = u'\t';
const QString notCarried = QStringLiteral("*");

// Queries of these device families arrive like reports; they are only logged,
// from the tenth character on (without the leading field and its TAB).
bool isFamilyQuery(QStringView message, QString* family)
{
    static const struct {
        QLatin1StringView family;
        QLatin1StringView at;
        QLatin1StringView dash;
    } families[] = {{QLatin1StringView("VELKO"), QLatin1StringView("VELKO@"), QLatin1StringView("VELKO-")},
                    {QLatin1StringView("ZAT"), QLatin1StringView("ZAT@"), QLatin1StringView("ZAT-")}};
    for (const auto& f : families) {
        if (message.contains(f.at) || message.contains(f.dash)) {
            *family = f.family;
            return true;
        }
    }
    return false;
}

const QString separatorRefusal = QStringLiteral("Report refused, separator inside a field: ");
const QString serialRefusal = QStringLiteral("Report refused, no serial number: ");

bool hasSerialNumber(QStringView message)
{
    FieldReader fields(message);
    fields.next();
    return !fields.next().left(DeviceField::SerialNumberLength).trimmed().isEmpty();
}

// The list's separators inside a field would let a sender write the receive
// time, the address or further items of a stored list; a report without
// serial number would make a row nobody can address. Returns why the item
// is refused, or null.
const QString* refusal(const DeviceReport& report)
{
    for (const QString* text : {&report.message, &report.senderAddress}) {
        if (text->contains(ItemEnd) || text->contains(TimeSeparator))
            return &separatorRefusal;
    }
    return hasSerialNumber(report.message) ? nullptr : &serialRefusal;
}

// The same for an item of a stored list.
const QString* refusal(const QString& item)
{
    if (item.contains(ItemEnd) || item.count(TimeSeparator) > 1)
        return &separatorRefusal;
    const qsizetype end = item.indexOf(TimeSeparator);
    return hasSerialNumber(QStringView(item).left(end < 0 ? item.size() : end)) ? nullptr : &serialRefusal;
}

const KeptItemsFile::Kind& listKind()
{
    static const KeptItemsFile::Kind list{
        RegisterSettings::UpdateList,
        QStringLiteral("den Meldungen, die beim letzten Beenden noch nicht übernommen waren,"),
        QStringLiteral("the reports that were still pending at the last stop"),
        QStringLiteral("Die %1 lesbaren Meldungen daraus werden übernommen. "),
        QStringLiteral("The %1 readable reports of it are applied. ")};
    return list;
}

void reportRefusal(const QString& reason, const QString& item)
{
    constexpr qsizetype Shown = 200;
    reportError(reason + item.left(Shown) + (item.size() > Shown ? QStringLiteral("...") : QString()));
}

// A stored row as the table takes it: fields cut to their lengths, the
// list's separators as blanks, an address of "*" empty, a missing name
// generated, and a GSM number only where the firmware carries one.
DeviceEntry cutToFields(const DeviceEntry& row)
{
    auto field = [](const QString& text, int length) {
        QString cut = text.left(length);
        if (cut.contains(ItemEnd) || cut.contains(TimeSeparator) || cut.contains(Tab)) {
            for (QChar& c : cut) {
                if (c == ItemEnd || c == TimeSeparator || c == Tab)
                    c = QLatin1Char(' ');
            }
        }
        return cut;
    };
    auto address = [&](const QString& text) {
        return text == notCarried ? QString() : field(text, DeviceField::IpAddressLength);
    };
    DeviceEntry entry;
    entry.serialNumber = field(row.serialNumber, DeviceField::SerialNumberLength);
    entry.targetName = field(row.targetName, DeviceField::TargetNameLength);
    entry.deviceName = field(row.deviceName, DeviceField::DeviceNameLength);
    if (entry.deviceName.isEmpty())
        entry.deviceName = entry.targetName + QLatin1Char(' ') + entry.serialNumber;
    entry.firmwareVersion = field(row.firmwareVersion, DeviceField::FirmwareVersionLength);
    entry.lastNetwork = field(row.lastNetwork, DeviceField::LastNetworkLength);
    entry.gprsIpAddress = address(row.gprsIpAddress);
    entry.lanIpAddress = address(row.lanIpAddress);
    if (firmwareCarriesNameAndGsm(entry.firmwareVersion))
        entry.gsmNumber = field(row.gsmNumber, DeviceField::GsmNumberLength);
    entry.lastUpdate = field(row.lastUpdate, DeviceField::LastUpdateLength);
    entry.remotePhrase = field(row.remotePhrase, DeviceField::RemotePhraseLength);
    entry.remotePort = field(row.remotePort, DeviceField::PortLength);
    entry.vdsLanPort = field(row.vdsLanPort, DeviceField::PortLength);
    entry.vdsGprsPort = field(row.vdsGprsPort, DeviceField::PortLength);
    entry.remoteProt = row.remoteProt;
    return entry;
}

}  // namespace

PendingReports::PendingReports(DeviceTable& table, DeviceStore& store, ChangeActions& actions, StatusDisplay& status)
    : m_table(table), m_store(store), m_actions(actions), m_status(status)
{
}

void PendingReports::appendReport(const DeviceReport& report)
{
    QString family;
    if (isFamilyQuery(report.message, &family)) {
        writeLog(family, PendingItemText::reportItem(report).mid(9));
        return;
    }
    if (const QString* reason = refusal(report)) {
        reportRefusal(*reason, PendingItemText::reportItem(report));
        return;
    }
    // The leading field "--------" is the database rows' own; a report that
    // carries it is read as one, as it always was.
    if (PendingItemText::isDatabaseRow(report.message))
        m_items.append(PendingItemText::parseItem(PendingItemText::reportItem(report)));
    else
        m_items.append(report);
}

void PendingReports::appendDatabaseRow(const DeviceEntry& row)
{
    DeviceEntry entry = cutToFields(row);
    if (entry.serialNumber.trimmed().isEmpty()) {
        reportRefusal(serialRefusal, PendingItemText::databaseRowItem(row));
        return;
    }
    // Rows come by the hundred thousand at start-up: their repeated texts are
    // the table's from the start, so the copies read from the database are
    // given back at once rather than leaving holes between the kept texts.
    for (QString* text : {&entry.targetName, &entry.firmwareVersion, &entry.lastNetwork, &entry.remotePort,
                          &entry.remotePhrase, &entry.vdsGprsPort, &entry.vdsLanPort})
        *text = m_table.shared(*text);
    m_items.append(std::move(entry));
}

QString PendingReports::listText() const
{
    QString text;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        text += PendingItemText::itemText(m_items.at(i));
        text += ItemEnd;
    }
    return text;
}

bool PendingReports::appendListItem(const QString& item)
{
    if (const QString* reason = refusal(item)) {
        reportRefusal(*reason, item);
        return false;
    }
    m_items.append(PendingItemText::parseItem(item));
    return true;
}

void PendingReports::appendListText(const QString& text)
{
    if (text.isEmpty())
        return;
    QStringList pieces = text.split(ItemEnd);
    if (text.endsWith(ItemEnd))
        pieces.removeLast();
    // Kept by an older version: checked like a new report.
    for (const QString& piece : pieces)
        appendListItem(piece);
}

QByteArray PendingReports::listBytes(qsizetype from) const
{
    QByteArray bytes;
    for (qsizetype i = from; i < m_items.size(); ++i)
        KeptItemsFile::appendItem(bytes, PendingItemText::itemText(m_items.at(i)));
    return bytes;
}

QString PendingReports::updateListPath() { return KeptItemsFile::path(listKind()); }

void PendingReports::restoreUpdateList()
{
    const qsizetype before = m_items.size();
    const QString path = updateListPath();
    KeptItemsFile::restore(path, [this](const QString& item) { return appendListItem(item); }, listKind());
    const QString previous = readSetting(RegisterSettings::UpdateList);
    if (!previous.isEmpty()) {
        appendListText(previous);
        if (KeptItemsFile::save(path, listBytes(before), listKind()))
            writeSetting(RegisterSettings::UpdateList, QString());
    }
    m_restoredLeft = m_items.size() > before ? m_items.size() : 0;
}

void PendingReports::saveUpdateList() const
{
    if (!KeptItemsFile::saveAtStop(updateListPath(), listBytes(0), listKind()))
        logMain(QStringLiteral("%1 pending reports lost, their file cannot be written").arg(count()));
}

bool PendingReports::frontIsDatabaseRow() const
{
    if (m_items.isEmpty())
        return false;
    const PendingItem& front = m_items.first();
    if (std::holds_alternative<DeviceEntry>(front))
        return true;
    const auto* unreadable = std::get_if<UnreadableItem>(&front);
    return unreadable != nullptr && PendingItemText::isDatabaseRow(unreadable->text);
}

void PendingReports::updateFromList()
{
    if (m_items.isEmpty())
        return;
    // Taken off before it is applied: an item that fails is never retried.
    const PendingItem item = m_items.takeFirst();
    if (m_restoredLeft > 0 && --m_restoredLeft == 0) {
        // The copy kept for a restart would apply them again over newer rows.
        KeptItemsFile::save(updateListPath(), QByteArray(), listKind());
        if (!readSetting(RegisterSettings::UpdateList).isEmpty())
            writeSetting(RegisterSettings::UpdateList, QString());
    }
    // A large backlog's texts leave holes between the rows that stay, which
    // the allocator keeps resident unless asked.
    if (m_items.isEmpty() && m_items.takeLargest() > FreedBacklog)
        giveBackFreeMemory();
    Status applied;
    try {
        applied = std::visit([this](const auto& typed) { return apply(typed); }, item);
    } catch (const std::exception& e) {
        applied = Error::fromException(e);
    }
    if (!applied)
        reportFailure(QStringLiteral("Can't UpdateFromList"), applied.error());
}

const QString& PendingReports::timeText(const QDateTime& when)
{
    const QDate date = when.date();
    const qint64 day = date.isValid() ? date.toJulianDay() : std::numeric_limits<qint64>::min() + 1;
    const int second = when.time().msecsSinceStartOfDay() / 1000;
    if (day != m_timeDay || second != m_timeSecond) {
        m_timeText = PendingItemText::receiveTimeText(when);
        m_timeDay = day;
        m_timeSecond = second;
    }
    return m_timeText;
}

Status PendingReports::apply(const DeviceReport& report)
{
    if (isDeviceRequest(report.message))
        return applyRequest(report);
    FieldReader message(report.message);
    DeviceEntry entry;
    entry.lastUpdate = timeText(report.receivedAt);
    const QString sender = report.senderAddress.left(DeviceField::IpAddressLength);

    message.next();  // the leading field: written by the sender, its value is ignored
    entry.serialNumber = message.take(DeviceField::SerialNumberLength);
    entry.targetName = message.take(DeviceField::TargetNameLength);
    const QString generatedName = entry.targetName + QLatin1Char(' ') + entry.serialNumber;
    entry.deviceName = generatedName;
    entry.firmwareVersion = message.take(DeviceField::FirmwareVersionLength);
    entry.lastNetwork = message.take(DeviceField::LastNetworkLength);

    if (entry.lastNetwork == QLatin1StringView("GPRS")) {
        entry.gprsIpAddress = sender;
        entry.lanIpAddress = notCarried;
    } else if (entry.lastNetwork == QLatin1StringView("LAN")) {
        entry.lanIpAddress = sender;
        entry.gprsIpAddress = notCarried;
    } else {
        reportError(QStringLiteral("Invalid network: ") + entry.lastNetwork);
        entry.gprsIpAddress = notCarried;
        entry.lanIpAddress = notCarried;
    }

    entry.remotePort = message.take(DeviceField::PortLength);
    entry.remotePhrase = message.take(DeviceField::RemotePhraseLength);
    entry.vdsGprsPort = message.take(DeviceField::PortLength);
    entry.vdsLanPort = message.take(DeviceField::PortLength);
    const Result<qint16> protocol = message.takeInt16();
    if (!protocol)
        return protocol.error();
    entry.remoteProt = *protocol;

    if (firmwareCarriesNameAndGsm(entry.firmwareVersion) && !message.atEnd()) {
        entry.deviceName = message.take(DeviceField::DeviceNameLength);
        // A device without a configured name keeps the generated one.
        if (entry.deviceName.isEmpty())
            entry.deviceName = generatedName;
        entry.gsmNumber = message.take(DeviceField::GsmNumberLength);
    }

    writeLog(QStringLiteral("IPAds"), entry.targetName + QStringLiteral(" SN ") + entry.serialNumber
                                          + QStringLiteral(" FW ") + entry.firmwareVersion + QStringLiteral(": ")
                                          + entry.lastNetwork + QLatin1Char(' ') + sender);
    return applyEntry(entry, false);
}

// A known device's request refreshes its contact time and the address of
// its last network; every other field stays as the last report left it. An
// unknown sender's request (a service tool) makes no row.
Status PendingReports::applyRequest(const DeviceReport& request)
{
    FieldReader message(request.message);
    message.next();
    const int row = m_table.findRowBySerial(message.take(DeviceField::SerialNumberLength));
    if (row < 1)
        return {};
    DeviceEntry entry = m_table.readDeviceRow(row);
    entry.lastUpdate = timeText(request.receivedAt);
    const QString sender = request.senderAddress.left(DeviceField::IpAddressLength);
    entry.gprsIpAddress = entry.lastNetwork == QLatin1StringView("GPRS") ? sender : notCarried;
    entry.lanIpAddress = entry.lastNetwork == QLatin1StringView("LAN") ? sender : notCarried;
    return applyEntry(entry, false);
}

Status PendingReports::apply(const DeviceEntry& row) { return applyEntry(row, true); }

Status PendingReports::apply(const UnreadableItem& item)
{
    if (item.fault == UnreadableItem::Fault::ProtocolOverflow)
        return Error{6, QStringLiteral("Overflow"), QStringLiteral("CutIntToken")};
    return Error{5, QStringLiteral("Report without receive time"), QStringLiteral("MonitoredInfoList")};
}

void PendingReports::recordChanges(const DeviceEntry& entry)
{
    const bool lan = entry.lastNetwork == QLatin1String("LAN");
    const QString& address = lan ? entry.lanIpAddress : entry.gprsIpAddress;
    const bool carried = !address.isEmpty() && address != QLatin1String("*");
    const std::optional<DeviceRowCells> cells = m_table.findCellsBySerial(entry.serialNumber);
    m_history->contact(entry.serialNumber);
    if (!cells) {
        if (carried)
            m_history->record({entry.serialNumber, entry.lastUpdate, QLatin1String(HistoryEvent::Address), QString(), address});
        return;
    }
    const QString network = (*cells)[DeviceColumn::LastNetwork];
    if (network != entry.lastNetwork)
        m_history->record({entry.serialNumber, entry.lastUpdate, QLatin1String(HistoryEvent::Network), network, entry.lastNetwork});
    if (carried) {
        const QStringView before = cells->text(lan ? DeviceColumn::LanIpAddress : DeviceColumn::GprsIpAddress);
        if (before != address)
            m_history->record({entry.serialNumber, entry.lastUpdate, QLatin1String(HistoryEvent::Address),
                               before.toString(), address});
    }
    if (cells->background(DeviceColumn::LastUpdate) == OverdueColour)
        m_history->record({entry.serialNumber, entry.lastUpdate, QLatin1String(HistoryEvent::Recovered),
                           cells->lastUpdate().text(), entry.lastUpdate});
}

Status PendingReports::applyEntry(const DeviceEntry& entry, bool fromDatabase)
{
    if (m_history != nullptr && !fromDatabase)
        recordChanges(entry);
    const int row = m_table.upsertDeviceRow(entry);
    if (!fromDatabase)
        m_store.storeEntry(entry);
    if (Status acted = m_actions.doChangeActions(entry, fromDatabase); !acted)
        return acted;
    // Rows read back at start come in the database's order: the status bar
    // names the newest of them, not the last one read.
    const LastUpdateTime time = m_table.lastUpdate(row);
    if (fromDatabase && m_newestShown.isValid() && !(m_newestShown < time))
        return {};
    if (time.isValid())
        m_newestShown = time;
    m_status.showLastUpdate(LastUpdateStatus::of(entry));
    return {};
}
