#include "register/DeviceTable.h"

#include "register/DeviceTableImage.h"
#include "register/DeviceTableObserver.h"
#include "register/KeyOrder.h"
#include "register/OverdueCheck.h"
#include "register/RegisterSettings.h"
#include "register/RemoteProtocol.h"
#include "shell/Settings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

namespace {

const QString& notSynced()
{
    static const QString text = QStringLiteral("N");
    return text;
}

const QString& addressNotCarried()
{
    static const QString text = QStringLiteral("*");
    return text;
}

const QLatin1StringView Refused("-");

// Whether the row still has to be offered to the mirror peer: not confirmed
// ("Y"), not on its way (">"), not held back here ("!": it cannot travel), and
// not refused by the peer ("-") unless refused rows are offered again.
bool isUnsynced(const QString& synced, bool offerRefused)
{
    if (synced == Refused)
        return offerRefused;
    return synced != QLatin1StringView("Y") && synced != QLatin1StringView(">") && synced != QLatin1StringView("!");
}

bool isPortColumn(int column)
{
    return column == columnIndex(DeviceColumn::RemotePort) || column == columnIndex(DeviceColumn::VdSGprsPort)
           || column == columnIndex(DeviceColumn::VdSLanPort);
}

template <typename T>
int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool allDigits(const QString& text)
{
    // An empty text is no number, and only the ASCII digits count, so compareNumberTexts can
    // compare character by character.
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// The value of a port column's digits, as compareNumberTexts orders them; none
// for a text that is no number or too large to sort as one.
std::optional<quint64> portNumber(const QString& text)
{
    if (!allDigits(text))
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const quint64 digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<quint64>::max() - 1 - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Port numbers sort as numbers; everything else as text without regard to case.
int compareNumberTexts(const QString& a, const QString& b)
{
    auto significant = [](const QString& s) {
        qsizetype i = 0;
        // Leading zeros go, but the last character stays, so "000" becomes "0" and not an empty
        // text. After that the longer number is the larger one: "0080" against "443" is two digits
        // against three. Nothing is converted to an integer, so a long run of digits cannot
        // overflow.
        while (i + 1 < s.size() && s[i] == QLatin1Char('0'))
            ++i;
        return QStringView(s).mid(i);
    };
    const QStringView x = significant(a);
    const QStringView y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

template <typename F>
void forEachObserver(const std::vector<DeviceTableObserver*>& observers, F f)
{
    const std::vector<DeviceTableObserver*> copy = observers;  // observers may unregister meanwhile
    for (DeviceTableObserver* o : copy)
        f(*o);
}

}  // namespace

DeviceTable::DeviceTable()
{
    setVisibleCols(QString());
}

DeviceTable::~DeviceTable() = default;

void DeviceTable::loadSettings()
{
    setVisibleCols(readSetting(RegisterSettings::VisibleCols, defaultVisibleCols()));
    setSortOrder(readSetting(RegisterSettings::SortOrder));
}

void DeviceTable::saveSettings() const
{
    writeSetting(RegisterSettings::VisibleCols, visibleCols());
    writeSetting(RegisterSettings::SortOrder, sortOrder());
}

QString DeviceTable::visibleCols() const
{
    QString text;
    for (int i = 0; i < DeviceColumnCount; ++i) {
        if (m_visible[static_cast<std::size_t>(i)])
            text += columnKey(static_cast<DeviceColumn>(i)) + QLatin1Char(' ');
    }
    return text;
}

void DeviceTable::setVisibleCols(const QString& text)
{
    const QString effective = text.isEmpty() ? defaultVisibleCols() : text;
    bool any = false;
    for (int i = 0; i < DeviceColumnCount; ++i) {
        const bool visible = effective.contains(columnKey(static_cast<DeviceColumn>(i)));
        m_visible[static_cast<std::size_t>(i)] = visible;
        any = any || visible;
    }
    if (!any) {
        // A stored text that names no column would leave an empty grid.
        for (int i = 0; i < DeviceColumnCount; ++i)
            m_visible[static_cast<std::size_t>(i)] = columnInfo(static_cast<DeviceColumn>(i)).visibleByDefault;
    }
    forEachObserver(m_observers, [](DeviceTableObserver& o) { o.columnsChanged(); });
}

bool DeviceTable::isColumnVisible(DeviceColumn column) const
{
    return m_visible[static_cast<std::size_t>(columnIndex(column))];
}

void DeviceTable::setColumnVisible(DeviceColumn column, bool visible)
{
    m_visible[static_cast<std::size_t>(columnIndex(column))] = visible;
    forEachObserver(m_observers, [](DeviceTableObserver& o) { o.columnsChanged(); });
}

QString DeviceTable::sortOrder() const
{
    if (m_sortColumn < 0)
        return {};
    return columnKey(static_cast<DeviceColumn>(m_sortColumn))
           + (m_sortDescending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
}

bool DeviceTable::setSortOrder(const QString& text)
{
    int column = -1;
    bool descending = false;
    bool understood = text.trimmed().isEmpty();
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2 && (parts[1] == QLatin1StringView("asc") || parts[1] == QLatin1StringView("desc"))) {
        column = columnByKey(parts[0]);
        descending = parts[1] == QLatin1StringView("desc");
        understood = column >= 0;
    }
    if (column == m_sortColumn && descending == m_sortDescending)
        return understood;
    m_sortColumn = column;
    m_sortDescending = descending;
    rebuildOrder();
    return understood;
}

DeviceTable::SortKey DeviceTable::sortKeyOf(int slot) const
{
    if (m_sortColumn < 0)
        return {};
    const Row& r = rowAt(slot);
    switch (static_cast<DeviceColumn>(m_sortColumn)) {
    case DeviceColumn::LastUpdate:
        if (r.lastUpdate.isValid())
            return {QString(), r.lastUpdate.packed()};
        return {m_otherLastUpdates.value(slot).toCaseFolded(), 0};
    case DeviceColumn::RemoteProt:
        return {QString(), static_cast<quint64>(remoteProtocolSortRank(r.remoteProtocol))};
    default:
        // Folded once per row, so the comparisons of a sort compare plain texts.
        return {textView(slot, static_cast<DeviceColumn>(m_sortColumn)).toString().toCaseFolded(), 0};
    }
}

int DeviceTable::compareKeys(const SortKey& a, const SortKey& b) const
{
    switch (static_cast<DeviceColumn>(m_sortColumn)) {
    case DeviceColumn::LastUpdate: {
        if (a.value != 0 && b.value != 0)
            return threeWay(a.value, b.value);  // the packed times order as their texts
        // A text that is no time compares with the text of a time.
        auto textOf = [](const SortKey& key, std::array<char16_t, LastUpdateTime::TextLength>& buffer) {
            if (key.value == 0)
                return QStringView(key.text);
            buffer = LastUpdateTime::fromPacked(key.value).characters();
            return QStringView(buffer.data(), buffer.size());
        };
        std::array<char16_t, LastUpdateTime::TextLength> x{};
        std::array<char16_t, LastUpdateTime::TextLength> y{};
        return textOf(a, x).compare(textOf(b, y));
    }
    case DeviceColumn::RemoteProt:
        return threeWay(a.value, b.value);
    default:
        if (isPortColumn(m_sortColumn) && allDigits(a.text) && allDigits(b.text))
            return compareNumberTexts(a.text, b.text);
        return QString::compare(a.text, b.text, Qt::CaseSensitive);  // both already case-folded
    }
}

bool DeviceTable::precedes(const SortKey& keyA, quint64 seqA, const SortKey& keyB, quint64 seqB) const
{
    if (m_sortColumn >= 0) {
        int c = compareKeys(keyA, keyB);
        if (m_sortDescending)
            c = -c;
        if (c != 0)
            return c < 0;
    }
    return seqA < seqB;
}

void DeviceTable::rebuildOrder()
{
    forEachObserver(m_observers, [](DeviceTableObserver& o) { o.tableAboutToBeReset(); });
    std::vector<KeyOrderEntry> entries;
    entries.reserve(static_cast<std::size_t>(rowCount()));
    m_order.forEachInOrder([this, &entries](int slot) {
        Row& r = rowAt(slot);
        r.sortKey = sortKeyOf(slot);
        entries.push_back({r.sortKey.value, r.sequence, slot, 0});
    });
    sortEntries(entries);
    std::vector<int> orderedSlots;
    orderedSlots.reserve(entries.size());
    for (const KeyOrderEntry& entry : entries)
        orderedSlots.push_back(entry.slot);
    m_order.rebuild(orderedSlots);
    forEachObserver(m_observers, [](DeviceTableObserver& o) { o.tableReset(); });
}

// The keys of a column decide how fast it sorts: numbers and times as one
// integer each, texts a few code units at a time. Keys that mix kinds (a port
// column with texts beside numbers, a last-update column with texts that are
// no time) compare pair by pair as every later placement does.
void DeviceTable::sortEntries(std::vector<KeyOrderEntry>& entries) const
{
    const bool descending = m_sortDescending;
    if (m_sortColumn < 0)
        return sortByValue(entries, false);
    const auto column = static_cast<DeviceColumn>(m_sortColumn);
    if (column == DeviceColumn::RemoteProt)
        return sortByValue(entries, descending);
    auto keyOf = [this](int slot) -> const SortKey& { return rowAt(slot).sortKey; };
    if (column == DeviceColumn::LastUpdate) {
        // An empty text comes before every time, as its text would.
        if (std::all_of(entries.begin(), entries.end(), [&](const KeyOrderEntry& e) {
                return e.chunk != 0 || keyOf(e.slot).text.isEmpty();
            }))
            return sortByValue(entries, descending);
    } else if (isPortColumn(m_sortColumn)) {
        // An empty text comes before every number, as its text would.
        bool numbers = true;
        bool texts = true;
        for (KeyOrderEntry& entry : entries) {
            const QString& text = keyOf(entry.slot).text;
            const std::optional<quint64> number = portNumber(text);
            numbers = numbers && (number || text.isEmpty());
            texts = texts && !allDigits(text);
            entry.chunk = number ? *number + 1 : 0;
        }
        if (numbers)
            return sortByValue(entries, descending);
        if (texts)
            return sortByText(entries, descending, [&](int slot) { return QStringView(keyOf(slot).text); });
    } else {
        return sortByText(entries, descending, [&](int slot) { return QStringView(keyOf(slot).text); });
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const KeyOrderEntry& a, const KeyOrderEntry& b) {
        return precedes(keyOf(a.slot), a.sequence, keyOf(b.slot), b.sequence);
    });
}

QString DeviceTable::typedCell(int slot, DeviceColumn column) const
{
    return column == DeviceColumn::LastUpdate ? lastUpdateText(slot) : remoteProtocolName(rowAt(slot).remoteProtocol);
}

QString DeviceTable::lastUpdateText(int slot) const
{
    const LastUpdateTime t = rowAt(slot).lastUpdate;
    return t.isValid() ? t.text() : m_otherLastUpdates.value(slot);
}

void DeviceTable::setLastUpdate(int slot, const QString& text)
{
    Row& r = rowAt(slot);
    r.lastUpdate = LastUpdateTime::fromText(text);
    if (!r.lastUpdate.isValid() && !text.isEmpty())
        m_otherLastUpdates.insert(slot, text);
    else if (!m_otherLastUpdates.isEmpty())
        m_otherLastUpdates.remove(slot);
}

QString DeviceTable::cell(int row, DeviceColumn column) const
{
    const int slot = slotOf(row);
    return slot < 0 ? QString() : slotCell(slot, column);
}

LastUpdateTime DeviceTable::lastUpdate(int row) const
{
    const int slot = slotOf(row);
    return slot < 0 ? LastUpdateTime() : rowAt(slot).lastUpdate;
}

qint16 DeviceTable::remoteProtocol(int row) const
{
    const int slot = slotOf(row);
    return slot < 0 ? qint16(0) : rowAt(slot).remoteProtocol;
}

QString DeviceTable::cell(int row, const QString& key) const
{
    const int column = columnByKey(key);
    return column < 0 ? QString() : cell(row, static_cast<DeviceColumn>(column));
}

void DeviceTable::setSlotCell(int slot, DeviceColumn column, const QString& text)
{
    Row& r = rowAt(slot);
    if (column == DeviceColumn::LastUpdate) {
        setLastUpdate(slot, text);
        return;
    }
    if (column == DeviceColumn::RemoteProt) {
        r.remoteProtocol = remoteProtocolValue(text);
        return;
    }
    if (column == DeviceColumn::SerialNumber) {
        const QStringView serial = ownText(r, ownIndex(column));
        if (serial != text) {
            m_bySerial.remove(SerialIndex::hashOf(serial), slot);
            m_bySerial.insert(SerialIndex::hashOf(text), slot);
        }
    }
    if (column == DeviceColumn::Synced)
        m_order.setFlag(slot, isUnsynced(text, m_offerRefused));
    setTextCell(slot, column, text);
}

void DeviceTable::setTextCell(int slot, DeviceColumn column, const QString& text)
{
    Row& r = rowAt(slot);
    const CellPlace place = cellPlace(column);
    if (place.kind == CellKind::Own) {
        setOwnText(r, place.index, text);
        return;
    }
    TextPool::Number& number = r.pooled[place.index];
    if (number != TextPool::None && m_pool.text(number) == text)
        return;  // most reports repeat what the row holds
    if (number == TextPool::None)
        m_unpooledTexts.remove(unpooledKey(slot, place.index));
    number = m_pool.numberOf(text);
    if (number == TextPool::None)
        m_unpooledTexts.insert(unpooledKey(slot, place.index), text);
}

void DeviceTable::setOwnText(Row& r, std::size_t index, QStringView text)
{
    const QStringView old = ownText(r, index);
    if (old == text)
        return;  // most reports repeat what the row holds
    const qsizetype begin = index == 0 ? 0 : r.ownEnds[index - 1];
    const qsizetype oldEnd = begin + old.size();
    const qsizetype delta = text.size() - old.size();
    const qsizetype size = r.own.size();
    if (size + delta > r.own.capacity()) {
        // Room for a few more characters, so that an address a little longer
        // next time is written in place; never the doubling of a growing text.
        QString grown;
        grown.reserve(size + delta + 8);
        grown.append(QStringView(r.own).first(begin)).append(text).append(QStringView(r.own).sliced(oldEnd));
        r.own = std::move(grown);
    } else {
        if (delta > 0)
            r.own.resize(size + delta);
        QChar* data = r.own.data();
        if (oldEnd < size)
            std::memmove(data + oldEnd + delta, data + oldEnd, static_cast<std::size_t>(size - oldEnd) * sizeof(QChar));
        if (!text.isEmpty())
            std::memcpy(data + begin, text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
        if (delta < 0)
            r.own.resize(size + delta);
    }
    for (std::size_t i = index; i < OwnTextCount; ++i)
        r.ownEnds[i] = static_cast<quint32>(r.ownEnds[i] + delta);
}

const QString& DeviceTable::unpooledText(int slot, std::size_t pooledIndex) const
{
    static const QString none;
    const auto it = m_unpooledTexts.constFind(unpooledKey(slot, pooledIndex));
    return it == m_unpooledTexts.cend() ? none : *it;
}

bool DeviceTable::setCell(int row, DeviceColumn column, const QString& text)
{
    const int slot = slotOf(row);
    if (slot < 0)
        return false;
    setSlotCell(slot, column, text);
    rowWritten(slot);
    notifyRowsChanged(row, row);
    return true;
}

bool DeviceTable::setCell(int row, const QString& key, const QString& text)
{
    const int column = columnByKey(key);
    return column >= 0 && setCell(row, static_cast<DeviceColumn>(column), text);
}

CellColour DeviceTable::cellBackground(int row, DeviceColumn column) const
{
    const int slot = slotOf(row);
    if (slot < 0)
        return NoCellColour;
    const auto& colours = rowAt(slot).colours;
    return colours ? (*colours)[static_cast<std::size_t>(columnIndex(column))] : NoCellColour;
}

int DeviceTable::countRowsWithBackground(DeviceColumn column, CellColour colour) const
{
    const auto index = static_cast<std::size_t>(columnIndex(column));
    if (colour != NoCellColour)
        return m_colouredRows.value((quint64(index) << 32) | colour);
    int count = 0;
    m_order.forEachInOrder([this, index, colour, &count](int slot) {
        const auto& colours = rowAt(slot).colours;
        if (colours && (*colours)[index] == colour)
            ++count;
    });
    return count;
}

void DeviceTable::countColour(std::size_t column, CellColour colour, int delta)
{
    if (colour == NoCellColour)
        return;
    const quint64 key = (quint64(column) << 32) | colour;
    if (int& count = m_colouredRows[key]; (count += delta) == 0)
        m_colouredRows.remove(key);
}

void DeviceTable::uncountColours(const Row& r)
{
    if (!r.colours)
        return;
    for (std::size_t i = 0; i < r.colours->size(); ++i)
        countColour(i, (*r.colours)[i], -1);
}

bool DeviceTable::setCellBackground(int row, DeviceColumn column, CellColour colour)
{
    const int slot = slotOf(row);
    if (slot < 0)
        return false;
    auto& colours = rowAt(slot).colours;
    if (!colours) {
        if (colour == NoCellColour)
            return true;
        colours = std::make_unique<std::array<CellColour, DeviceColumnCount>>();
        colours->fill(NoCellColour);
    }
    const auto index = static_cast<std::size_t>(columnIndex(column));
    CellColour& target = (*colours)[index];
    if (target != colour) {
        countColour(index, target, -1);
        countColour(index, colour, 1);
        target = colour;
        notifyRowsChanged(row, row);
    }
    return true;
}

int DeviceTable::findRowBySerial(const QString& serialNumber) const
{
    const int slot = slotBySerial(serialNumber);
    return slot < 0 ? -1 : m_order.rankOf(slot);
}

std::optional<DeviceRowCells> DeviceTable::cellsOfRow(int row) const
{
    const int slot = slotOf(row);
    if (slot < 0)
        return std::nullopt;
    return DeviceRowCells(*this, slot);
}

std::optional<DeviceRowCells> DeviceTable::findCellsBySerial(const QString& serialNumber) const
{
    const int slot = slotBySerial(serialNumber);
    if (slot < 0)
        return std::nullopt;
    return DeviceRowCells(*this, slot);
}

int DeviceTable::slotBySerial(const QString& serialNumber) const
{
    // Mostly one candidate: its row number is only needed when several rows
    // carry the serial number (after a rename), the first row wins.
    int found = -1;
    int foundRow = -1;
    m_bySerial.forEachCandidate(SerialIndex::hashOf(serialNumber), [&](int slot) {
        if (!m_order.contains(slot) || ownText(rowAt(slot), ownIndex(DeviceColumn::SerialNumber)) != serialNumber)
            return;
        if (found < 0) {
            found = slot;
            return;
        }
        if (foundRow < 0)
            foundRow = m_order.rankOf(found);
        const int row = m_order.rankOf(slot);
        if (row < foundRow) {
            found = slot;
            foundRow = row;
        }
    });
    return found;
}

QString DeviceTable::shared(const QString& text)
{
    const TextPool::Number number = m_pool.numberOf(text);
    return number == TextPool::None ? text : m_pool.text(number);
}

void DeviceTable::writeCells(int slot, const DeviceEntry& entry)
{
    auto put = [this, slot](DeviceColumn column, const QString& text) { setTextCell(slot, column, text); };
    put(DeviceColumn::TargetName, entry.targetName);
    put(DeviceColumn::DeviceName, entry.deviceName);
    put(DeviceColumn::LastNetwork, entry.lastNetwork);
    if (entry.gprsIpAddress != addressNotCarried())
        put(DeviceColumn::GprsIpAddress, entry.gprsIpAddress);
    if (entry.lanIpAddress != addressNotCarried())
        put(DeviceColumn::LanIpAddress, entry.lanIpAddress);
    setLastUpdate(slot, entry.lastUpdate);
    put(DeviceColumn::FirmwareVersion, entry.firmwareVersion);
    put(DeviceColumn::RemotePort, entry.remotePort);
    put(DeviceColumn::RemotePhrase, entry.remotePhrase);
    put(DeviceColumn::VdSGprsPort, entry.vdsGprsPort);
    put(DeviceColumn::VdSLanPort, entry.vdsLanPort);
    rowAt(slot).remoteProtocol = entry.remoteProt;
    put(DeviceColumn::GsmNumber, entry.gsmNumber);
}

int DeviceTable::newSlot()
{
    if (!m_freeSlots.empty()) {
        const int slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    m_rows.emplace_back();
    return static_cast<int>(m_rows.size()) - 1;
}

int DeviceTable::placeNewSlot(int slot)
{
    Row& r = rowAt(slot);
    r.sortKey = sortKeyOf(slot);
    const SortKey key = r.sortKey;
    const quint64 seq = r.sequence;
    auto before = [this, &key, seq](int t) {
        const Row& other = rowAt(t);
        return precedes(other.sortKey, other.sequence, key, seq);
    };
    const int row = m_order.countBefore(before) + 1;
    forEachObserver(m_observers, [row](DeviceTableObserver& o) { o.rowAboutToBeInserted(row); });
    m_order.insert(slot, before);
    forEachObserver(m_observers, [row](DeviceTableObserver& o) { o.rowInserted(row); });
    return row;
}

int DeviceTable::reposition(int slot)
{
    Row& r = rowAt(slot);
    const SortKey key = sortKeyOf(slot);
    const int from = m_order.rankOf(slot);
    if (key == r.sortKey)
        return from;
    const quint64 seq = r.sequence;
    auto before = [this, &key, seq](int t) {
        const Row& other = rowAt(t);
        return precedes(other.sortKey, other.sequence, key, seq);
    };
    // The tree still holds this row under its old key; do not count it.
    const int to = m_order.countBefore(before) - (before(slot) ? 1 : 0) + 1;
    if (from == to) {
        r.sortKey = key;  // same place under the new key: the order stays valid
        return from;
    }
    forEachObserver(m_observers, [from, to](DeviceTableObserver& o) { o.rowAboutToBeMoved(from, to); });
    m_order.erase(slot);
    r.sortKey = key;
    m_order.insert(slot, before);
    forEachObserver(m_observers, [from, to](DeviceTableObserver& o) { o.rowMoved(from, to); });
    return to;
}

int DeviceTable::upsertDeviceRow(const DeviceEntry& entry)
{
    const int existing = slotBySerial(entry.serialNumber);
    if (existing >= 0)
        return writeSlot(existing, m_order.rankOf(existing), entry);
    const int slot = newSlot();
    Row& r = rowAt(slot);
    uncountColours(r);
    r.colours.reset();
    r.sequence = m_nextSequence++;
    // Room for all its own texts at once.
    r.own.reserve(entry.serialNumber.size() + entry.deviceName.size() + entry.gsmNumber.size()
                  + entry.gprsIpAddress.size() + entry.lanIpAddress.size());
    setOwnText(r, ownIndex(DeviceColumn::SerialNumber), entry.serialNumber);
    writeCells(slot, entry);
    setTextCell(slot, DeviceColumn::Synced, notSynced());
    m_order.setFlag(slot, true);
    m_bySerial.insert(SerialIndex::hashOf(entry.serialNumber), slot);
    rowWritten(slot);  // a slot given free again may have been copied
    const int row = placeNewSlot(slot);
    if (m_overdueCheck)
        m_overdueCheck->checkOverdueRow(row);
    m_tableChanged = true;
    return m_order.rankOf(slot);
}

bool DeviceTable::writeDeviceRow(int row, const DeviceEntry& entry)
{
    const int slot = slotOf(row);
    if (slot < 0)
        return false;
    writeSlot(slot, row, entry);
    return true;
}

int DeviceTable::writeSlot(int slot, int row, const DeviceEntry& entry)
{
    setSlotCell(slot, DeviceColumn::SerialNumber, entry.serialNumber);
    writeCells(slot, entry);
    setSlotCell(slot, DeviceColumn::Synced, notSynced());
    rowWritten(slot);
    notifyRowsChanged(row, row);
    if (m_overdueCheck)
        m_overdueCheck->checkOverdueRow(row);
    if (m_order.contains(slot))
        row = reposition(slot);
    m_tableChanged = true;
    return row;
}

DeviceEntry DeviceTable::readDeviceRow(int row) const
{
    DeviceEntry entry;
    const int slot = slotOf(row);
    if (slot < 0)
        return entry;
    const Row& r = rowAt(slot);
    auto get = [this, slot](DeviceColumn column) { return slotCell(slot, column); };
    auto address = [&get](DeviceColumn column) {
        const QString text = get(column);
        return text == addressNotCarried() ? QString() : text;
    };
    entry.serialNumber = get(DeviceColumn::SerialNumber);
    entry.targetName = get(DeviceColumn::TargetName);
    entry.deviceName = get(DeviceColumn::DeviceName);
    entry.firmwareVersion = get(DeviceColumn::FirmwareVersion);
    entry.lastNetwork = get(DeviceColumn::LastNetwork);
    entry.gprsIpAddress = address(DeviceColumn::GprsIpAddress);
    entry.gsmNumber = get(DeviceColumn::GsmNumber);
    entry.lanIpAddress = address(DeviceColumn::LanIpAddress);
    entry.lastUpdate = lastUpdateText(slot);
    entry.remotePhrase = get(DeviceColumn::RemotePhrase);
    entry.remotePort = get(DeviceColumn::RemotePort);
    entry.vdsLanPort = get(DeviceColumn::VdSLanPort);
    entry.vdsGprsPort = get(DeviceColumn::VdSGprsPort);
    entry.remoteProt = namedRemoteProtocol(r.remoteProtocol);
    return entry;
}

void DeviceTable::setSynced(const QString& serialNumber, const QString& value)
{
    const int row = findRowBySerial(serialNumber);
    if (row > 0)
        setCell(row, DeviceColumn::Synced, value);
}

void DeviceTable::markAllUnsynced()
{
    m_order.forEachInOrder([this](int slot) {
        setTextCell(slot, DeviceColumn::Synced, notSynced());
        m_order.setFlag(slot, true);
    });
    restartCopy();
    notifyRowsChanged(1, rowCount());
    m_tableChanged = true;
}

void DeviceTable::setRefusedRowsOffered(bool offered)
{
    if (offered == m_offerRefused)
        return;
    m_offerRefused = offered;
    m_order.forEachInOrder([this, offered](int slot) {
        if (textView(slot, DeviceColumn::Synced) == Refused)
            m_order.setFlag(slot, offered);
    });
}

int DeviceTable::firstUnsyncedRow() const
{
    return m_order.firstFlaggedRow();
}

void DeviceTable::forEachRow(const std::function<bool(int row, const DeviceRowCells& cells)>& visit) const
{
    // Slots are collected first so the walk can stop early; visitors must
    // not add, move or remove rows.
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(rowCount()));
    m_order.forEachInOrder([&order](int slot) { order.push_back(slot); });
    int row = 0;
    for (int slot : order) {
        if (!visit(++row, DeviceRowCells(*this, slot)))
            return;
    }
}

void DeviceTable::setRowMarked(int row, bool marked)
{
    if (const int slot = slotOf(row); slot >= 0)
        m_order.setMark(slot, marked);
}

int DeviceTable::markedRow(int k) const
{
    const int slot = m_order.markedSlotAt(k);
    return slot < 0 ? -1 : m_order.rankOf(slot);
}

void DeviceTable::markRows(const std::function<bool(const DeviceRowCells& cells)>& marked, bool onlyMarked)
{
    m_order.setMarks([&](int slot) {
        if (onlyMarked && !m_order.mark(slot))
            return false;
        return marked(DeviceRowCells(*this, slot));
    });
}

void DeviceTable::copyColumns(const std::vector<DeviceColumn>& columns, DeviceTableImage& image) const
{
    CopyState copy;
    startCopy(copy, columns, image);
    copySlots(copy, 0, std::chrono::nanoseconds::max());
}

void DeviceTable::beginCopy(const std::vector<DeviceColumn>& columns, DeviceTableImage& image) const
{
    m_copy = std::make_unique<CopyState>();
    startCopy(*m_copy, columns, image);
}

bool DeviceTable::continueCopy(int maxSlots, std::chrono::nanoseconds maxTime) const
{
    if (!m_copy)
        return true;
    if (!copySlots(*m_copy, maxSlots, maxTime))
        return false;
    m_copy.reset();
    return true;
}

void DeviceTable::cancelCopy() const
{
    m_copy.reset();
}

void DeviceTable::startCopy(CopyState& copy, const std::vector<DeviceColumn>& columns, DeviceTableImage& image) const
{
    copy.image = &image;
    // Each column once: a row is never wider than the table.
    image.m_columns.assign(columns.cbegin(), columns.cbegin() + std::min<std::ptrdiff_t>(columns.size(), DeviceColumnCount));
    image.m_records.rewind();
}

void DeviceTable::restartCopy()
{
    if (!m_copy)
        return;
    DeviceTableImage& image = *m_copy->image;
    *m_copy = CopyState();
    startCopy(*m_copy, image.m_columns, image);
}

void DeviceTable::noteWritten(int slot)
{
    CopyState& copy = *m_copy;
    const auto s = static_cast<std::size_t>(slot);
    if (s >= copy.next)
        return;  // its turn is still to come
    if (copy.listed.size() <= s)
        copy.listed.resize(std::max(copy.next, s + 1));
    if (!copy.listed[s]) {
        copy.listed[s] = true;
        copy.written.push_back(slot);
    }
}

bool DeviceTable::copySlots(CopyState& copy, int maxSlots, std::chrono::nanoseconds maxTime) const
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // The clock is read once per so many rows: a row costs about 100 ns.
    constexpr int RowsPerLook = 256;
    int left = maxSlots > 0 ? maxSlots : std::numeric_limits<int>::max();
    int sinceLook = 0;
    auto mayGoOn = [&] {
        if (left == 0)
            return false;
        --left;
        if (++sinceLook < RowsPerLook)
            return true;
        sinceLook = 0;
        return Clock::now() - start < maxTime;
    };
    DeviceTableImage& image = *copy.image;
    while (copy.next < m_rows.size()) {
        if (!mayGoOn())
            return false;
        copySlot(static_cast<int>(copy.next++), image);
    }
    while (!copy.written.empty()) {
        if (!mayGoOn())
            return false;
        const int slot = copy.written.back();
        copy.written.pop_back();
        copy.listed[static_cast<std::size_t>(slot)] = false;
        copySlot(slot, image);
    }
    // The order's shape is a few milliseconds at a million rows: a step
    // that has spent half its time leaves it to the next.
    if (Clock::now() - start > maxTime / 2)
        return false;
    m_order.copyShape(image.m_order);
    return true;
}

void DeviceTable::copySlot(int slot, DeviceTableImage& image) const
{
    const Row& r = rowAt(slot);
    const std::vector<DeviceColumn>& columns = image.m_columns;
    const std::size_t columnCount = columns.size();
    // The texts of typed cells are made here; a column is copied once.
    std::array<QStringView, DeviceColumnCount> cells;
    QString madeLastUpdate;
    QString madeProtocol;
    std::size_t length = 0;
    for (std::size_t i = 0; i < columnCount; ++i) {
        const DeviceColumn column = columns[i];
        if (column == DeviceColumn::LastUpdate) {
            if (!r.lastUpdate.isValid()) {
                madeLastUpdate = lastUpdateText(slot);
                cells[i] = madeLastUpdate;
            }  // else the value goes with the time
        } else if (column == DeviceColumn::RemoteProt) {
            madeProtocol = remoteProtocolName(r.remoteProtocol);
            cells[i] = madeProtocol;
        } else {
            cells[i] = textView(slot, column);
        }
        length += static_cast<std::size_t>(cells[i].size());
    }
    const bool longEnds = length > std::numeric_limits<char16_t>::max();
    const std::size_t header = DeviceTableImage::headerUnits(columnCount, longEnds);
    quint64 word = std::find(columns.cbegin(), columns.cend(), DeviceColumn::LastUpdate) != columns.cend()
                       ? r.lastUpdate.packed()
                       : 0;
    if (longEnds)
        word |= DeviceTableImage::LongEndsBit;
    // Written through a pointer: most cells are a few characters, for which
    // a call per cell would cost more than the copy. Tried one byte per
    // character first: a row rarely has a character beyond Latin-1.
    auto copyTexts = [&](auto* to) {
        char16_t all = 0;
        for (std::size_t i = 0; i < columnCount; ++i) {
            const char16_t* from = cells[i].utf16();
            const auto n = static_cast<std::size_t>(cells[i].size());
            for (std::size_t k = 0; k < n; ++k) {
                all |= from[k];
                to[k] = static_cast<std::remove_reference_t<decltype(*to)>>(from[k]);
            }
            to += n;
        }
        return all;
    };
    char16_t* record = image.m_records.place(slot, header + (length + 1) / 2);
    if (copyTexts(reinterpret_cast<unsigned char*>(record + header)) < 0x100) {
        word |= DeviceTableImage::NarrowBit;
    } else {
        record = image.m_records.place(slot, header + length);
        copyTexts(record + header);
    }
    std::memcpy(record, &word, sizeof word);
    char16_t* ends = record + DeviceTableImage::TimeUnits;
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < columnCount; ++i) {
        end += static_cast<std::uint32_t>(cells[i].size());
        if (longEnds)
            std::memcpy(ends + 2 * i, &end, sizeof end);
        else
            ends[i] = static_cast<char16_t>(end);
    }
}

bool DeviceTable::removeRow(int row)
{
    const int slot = slotOf(row);
    if (slot < 0)
        return false;
    forEachObserver(m_observers, [row](DeviceTableObserver& o) { o.rowAboutToBeRemoved(row); });
    Row& r = rowAt(slot);
    m_bySerial.remove(SerialIndex::hashOf(ownText(r, ownIndex(DeviceColumn::SerialNumber))), slot);
    if (!m_unpooledTexts.isEmpty()) {
        for (std::size_t i = 0; i < PooledColumnCount; ++i)
            m_unpooledTexts.remove(unpooledKey(slot, i));
    }
    if (!m_otherLastUpdates.isEmpty())
        m_otherLastUpdates.remove(slot);
    m_order.erase(slot);
    m_order.setFlag(slot, false);
    m_order.setMark(slot, false);
    uncountColours(r);
    r = Row{};
    m_freeSlots.push_back(slot);
    forEachObserver(m_observers, [row](DeviceTableObserver& o) { o.rowRemoved(row); });
    return true;
}

void DeviceTable::clear()
{
    forEachObserver(m_observers, [](DeviceTableObserver& o) { o.tableAboutToBeReset(); });
    m_rows.clear();
    m_freeSlots.clear();
    m_bySerial.clear();
    m_otherLastUpdates.clear();
    m_colouredRows.clear();
    m_pool.clear();
    m_unpooledTexts.clear();
    m_order.clear();
    restartCopy();
    forEachObserver(m_observers, [](DeviceTableObserver& o) { o.tableReset(); });
}

void DeviceTable::refresh()
{
    notifyRowsChanged(1, rowCount());
}

void DeviceTable::notifyRowsChanged(int first, int last)
{
    // For an empty table, Refresh and MarkAllUnsynced pass the range 1 to 0, which ends here.
    if (first > last)
        return;
    forEachObserver(m_observers, [first, last](DeviceTableObserver& o) { o.rowsChanged(first, last); });
}

void DeviceTable::addObserver(DeviceTableObserver* observer)
{
    // A null pointer is ignored, and so is a second registration, which would bring the observer
    // each message twice.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void DeviceTable::removeObserver(DeviceTableObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

std::size_t DeviceTable::fixedBytesPerRow()
{
    // Counts neither the characters of the texts nor a row's colour array, which lie on the heap
    // outside Row.
    return sizeof(Row) + RowOrderTree().memoryPerSlot();
}
