#pragma once

#include "register/CellColour.h"
#include "register/DeviceColumns.h"
#include "register/DeviceEntry.h"
#include "register/LastUpdateTime.h"
#include "register/RowOrderTree.h"
#include "register/SerialIndex.h"
#include "register/TextPool.h"

#include <QHash>
#include <QString>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DeviceTable;
class DeviceTableImage;
class DeviceTableObserver;
class OverdueCheck;
struct KeyOrderEntry;

// Where a row keeps each column's cell: a text of its own, the number of a
// pooled text (the columns most rows share), or a typed value (LastUpdate,
// RemoteProt).
namespace RowCells {
enum class Kind { Own, Pooled, Typed };
struct Place {
    Kind kind;
    std::size_t index;  // among the row's own texts or its pooled numbers
};
constexpr bool isTyped(DeviceColumn column)
{
    return column == DeviceColumn::LastUpdate || column == DeviceColumn::RemoteProt;
}
constexpr bool isPooled(DeviceColumn column)
{
    switch (column) {
    case DeviceColumn::TargetName:
    case DeviceColumn::LastNetwork:
    case DeviceColumn::FirmwareVersion:
    case DeviceColumn::RemotePort:
    case DeviceColumn::RemotePhrase:
    case DeviceColumn::VdSGprsPort:
    case DeviceColumn::VdSLanPort:
    case DeviceColumn::Synced:
        return true;
    default:
        return false;
    }
}
// Worked out once for every column: it is looked up for every cell.
inline constexpr std::array<Place, DeviceColumnCount> Places = [] {
    std::array<Place, DeviceColumnCount> places{};
    std::size_t own = 0;
    std::size_t pooled = 0;
    for (int i = 0; i < DeviceColumnCount; ++i) {
        const auto column = static_cast<DeviceColumn>(i);
        if (isTyped(column))
            places[static_cast<std::size_t>(i)] = {Kind::Typed, 0};
        else if (isPooled(column))
            places[static_cast<std::size_t>(i)] = {Kind::Pooled, pooled++};
        else
            places[static_cast<std::size_t>(i)] = {Kind::Own, own++};
    }
    return places;
}();
constexpr Place placeOf(DeviceColumn column) { return Places[static_cast<std::size_t>(columnIndex(column))]; }
inline constexpr std::size_t PooledCount = placeOf(DeviceColumn::Synced).index + 1;
inline constexpr std::size_t OwnCount = DeviceColumnCount - 2 - PooledCount;
static_assert(placeOf(DeviceColumn::Synced).index + 1 == 8 && OwnCount == 5);
}  // namespace RowCells

// One row's cells as forEachRow hands them out, each as its text.
class DeviceRowCells {
public:
    QString operator[](DeviceColumn column) const;
    QString operator[](int column) const { return (*this)[static_cast<DeviceColumn>(column)]; }
    // The text of a column that is no typed one, without a copy; valid
    // until the table changes.
    QStringView text(DeviceColumn column) const;
    // The LastUpdate as a value (none for a text that is no time).
    LastUpdateTime lastUpdate() const;
    CellColour background(DeviceColumn column) const;

private:
    friend class DeviceTable;
    DeviceRowCells(const DeviceTable& table, int slot) : m_table(table), m_slot(slot) {}

    const DeviceTable& m_table;
    int m_slot;
};

// The rows behind the device grid, one per serial number, in display order
// (rows numbered from 1). A plain model: views observe it through
// DeviceTableObserver.
//
// Rows live in stable slots; RowOrderTree keeps their display order and a
// hash finds the slot of a serial number, so finding a row, writing it and
// moving it to its sorted place are O(log n). Each row remembers the sort
// key it was placed by, so writing a cell directly (a rename) leaves the row
// where it is, as the grid did, until its next writeDeviceRow.
//
// Cells are texts except two values: LastUpdate is kept as a LastUpdateTime
// (a text that is no time is kept aside as it came) and RemoteProt as the
// code. cell() and readDeviceRow give their texts exactly as they were
// written (the protocol as its name); sorting by them orders those texts.
// The columns whose texts most rows share hold them in a TextPool, so a
// million rows do not carry a million references to the same few texts; a
// row's own texts (serial number, name, GSM number, addresses) lie one after
// another in one text of its own.
class DeviceTable {
public:
    DeviceTable();
    ~DeviceTable();
    DeviceTable(const DeviceTable&) = delete;
    DeviceTable& operator=(const DeviceTable&) = delete;

    // "Grid"/"VisibleCols" and "Grid"/"SortOrder".
    void loadSettings();
    void saveSettings() const;

    // Keys of the visible columns, each followed by one blank.
    QString visibleCols() const;
    // A column is visible when its key occurs anywhere in the text; an empty
    // text, or one that names no column, means the default columns.
    void setVisibleCols(const QString& text);
    bool isColumnVisible(DeviceColumn column) const;
    void setColumnVisible(DeviceColumn column, bool visible);

    // "<key> asc" or "<key> desc"; empty for insertion order.
    QString sortOrder() const;
    // Re-sorts the table; an unknown text gives insertion order and false.
    bool setSortOrder(const QString& text);

    bool tableChanged() const { return m_tableChanged; }
    void setTableChanged(bool changed) { m_tableChanged = changed; }

    int rowCount() const { return m_order.count(); }
    QString cell(int row, DeviceColumn column) const;
    QString cell(int row, const QString& key) const;
    // The two typed cells: the time (none for a text that is no time) and
    // the code as written, named or not.
    LastUpdateTime lastUpdate(int row) const;
    qint16 remoteProtocol(int row) const;
    // Writes one cell without re-sorting or touching tableChanged; a
    // RemoteProt text is read as a protocol name.
    bool setCell(int row, DeviceColumn column, const QString& text);
    bool setCell(int row, const QString& key, const QString& text);
    CellColour cellBackground(int row, DeviceColumn column) const;
    // Rows whose cell in the column has this background (the overdue count).
    int countRowsWithBackground(DeviceColumn column, CellColour colour) const;
    bool setCellBackground(int row, DeviceColumn column, CellColour colour);

    // Row of this serial number (exact, case-sensitive), or -1.
    int findRowBySerial(const QString& serialNumber) const;
    // The cells of that row without its number (which takes a walk through
    // the row order); valid until the table changes.
    std::optional<DeviceRowCells> findCellsBySerial(const QString& serialNumber) const;
    // The cells of a row, found once for all of them; none out of range.
    std::optional<DeviceRowCells> cellsOfRow(int row) const;
    // The table's copy of a text many rows repeat (a type, a port), so rows
    // queued for it can hold that copy instead of one of their own.
    QString shared(const QString& text);
    // Writes the row of the entry's serial number, or a new one; returns the
    // row's number after writing.
    int upsertDeviceRow(const DeviceEntry& entry);
    bool writeDeviceRow(int row, const DeviceEntry& entry);
    DeviceEntry readDeviceRow(int row) const;

    // The Synced cell: "Y" confirmed by the mirror peer, "N" still to send,
    // ">" on its way, "-" refused by the peer, "!" held back here (it cannot
    // travel). firstUnsyncedRow gives the first row (display order) still to
    // send, or -1; refused rows count only while setRefusedRowsOffered is on
    // (off by default: a peer that refuses for good would get them at tick rate).
    void setSynced(const QString& serialNumber, const QString& value);
    void markAllUnsynced();
    int firstUnsyncedRow() const;
    void setRefusedRowsOffered(bool offered);

    // One mark per row for a view's filter (the rows it shows): it stays
    // with its row through writes, moves and re-sorts; a new row has none.
    // A marked row's place among the marked ones, and back, is O(log n).
    bool isRowMarked(int row) const { return m_order.mark(slotOf(row)); }
    void setRowMarked(int row, bool marked);
    int markedRowCount() const { return m_order.markedCount(); }
    // Marked rows before this row.
    int markedRowsBefore(int row) const { return m_order.markedBefore(slotOf(row)); }
    // Row of the k-th marked row (1-based), or -1.
    int markedRow(int k) const;
    // Marks the rows for which marked(cells) holds and unmarks the others;
    // with onlyMarked the rows unmarked now stay so without a look. Rows are
    // visited in no particular order (the order of their memory): O(n).
    void markRows(const std::function<bool(const DeviceRowCells& cells)>& marked, bool onlyMarked);

    // Calls visit(row, cells) for every row in display order until it
    // returns false; O(n) for the whole walk (queries, scans, exports).
    void forEachRow(const std::function<bool(int row, const DeviceRowCells& cells)>& visit) const;

    // The texts of these columns (and the LastUpdate values) of every row,
    // with the row order, into an image another thread can read; O(n), over
    // memory in the order it lies. Reuses the image's memory.
    void copyColumns(const std::vector<DeviceColumn>& columns, DeviceTableImage& image) const;
    // The same spread over several calls, so that a large table never holds
    // its thread up for long (one such copy at a time). Each continueCopy
    // copies up to maxSlots rows (0: any number), for about maxTime, in the
    // order of their memory; a row written after it was copied is copied
    // again. It returns true once the image holds the table as it is now,
    // with its row order, and the copy is over. Until then, or cancelCopy,
    // the image must stay where it is and untouched.
    void beginCopy(const std::vector<DeviceColumn>& columns, DeviceTableImage& image) const;
    bool continueCopy(int maxSlots, std::chrono::nanoseconds maxTime) const;
    void cancelCopy() const;
    bool isCopying() const { return m_copy != nullptr; }

    bool removeRow(int row);
    void clear();
    // Tells the observers that every row may look different.
    void refresh();

    void setOverdueCheck(OverdueCheck* check) { m_overdueCheck = check; }
    void addObserver(DeviceTableObserver* observer);
    void removeObserver(DeviceTableObserver* observer);

    // Bytes held by the table itself per row slot, without the cell texts.
    static std::size_t fixedBytesPerRow();

private:
    friend class DeviceRowCells;

    using CellKind = RowCells::Kind;
    using CellPlace = RowCells::Place;
    static constexpr auto cellPlace = RowCells::placeOf;
    static constexpr std::size_t PooledColumnCount = RowCells::PooledCount;
    static constexpr std::size_t OwnTextCount = RowCells::OwnCount;
    static constexpr std::size_t ownIndex(DeviceColumn column) { return cellPlace(column).index; }

    // The key a row was placed by: the case-folded text of a text column,
    // the packed time or the name's rank of a typed one (with the folded
    // text of a LastUpdate that is no time).
    struct SortKey {
        QString text;
        quint64 value = 0;
        bool operator==(const SortKey&) const = default;
    };

    struct Row {
        QString own;  // the own texts in column order, unshared (cells give copies)
        std::array<quint32, OwnTextCount> ownEnds{};  // where each ends in own
        std::array<TextPool::Number, PooledColumnCount> pooled{};  // TextPool::Empty
        // Only coloured rows carry colours (most rows never get one).
        std::unique_ptr<std::array<CellColour, DeviceColumnCount>> colours;
        SortKey sortKey;
        quint64 sequence = 0;  // insertion order, breaks ties
        LastUpdateTime lastUpdate;
        qint16 remoteProtocol = 0;
    };

    // A copy under way: how far it has come, and the rows it copied that
    // were written since.
    struct CopyState {
        DeviceTableImage* image = nullptr;
        std::size_t next = 0;  // the slots before it are copied
        std::vector<int> written;
        std::vector<bool> listed;  // per slot: in written
    };
    void startCopy(CopyState& copy, const std::vector<DeviceColumn>& columns, DeviceTableImage& image) const;
    // Copies slots in memory order, then the rows written since, until done
    // (true) or out of slots or time.
    bool copySlots(CopyState& copy, int maxSlots, std::chrono::nanoseconds maxTime) const;
    void copySlot(int slot, DeviceTableImage& image) const;
    // The write path's only cost while no copy runs is this test.
    void rowWritten(int slot)
    {
        if (m_copy)
            noteWritten(slot);
    }
    void noteWritten(int slot);
    // Every row changed at once (or none is left): the copy starts over.
    void restartCopy();

    int slotOf(int row) const { return m_order.slotAt(row); }
    Row& rowAt(int slot) { return m_rows[static_cast<std::size_t>(slot)]; }
    const Row& rowAt(int slot) const { return m_rows[static_cast<std::size_t>(slot)]; }

    int newSlot();
    void writeCells(int slot, const DeviceEntry& entry);
    // writeDeviceRow of the slot at this row; returns the row number after.
    int writeSlot(int slot, int row, const DeviceEntry& entry);
    // Slot of the first row with this serial number, or -1.
    int slotBySerial(const QString& serialNumber) const;
    QString slotCell(int slot, DeviceColumn column) const
    {
        const CellPlace place = cellPlace(column);
        if (place.kind == CellKind::Typed)
            return typedCell(slot, column);
        if (place.kind == CellKind::Own) {
            const QStringView text = ownText(rowAt(slot), place.index);
            return text.isEmpty() ? QString() : text.toString();
        }
        return pooledText(slot, place.index);
    }
    // The text of a column that is no typed one, valid until the row changes.
    QStringView textView(int slot, DeviceColumn column) const
    {
        const CellPlace place = cellPlace(column);
        if (place.kind == CellKind::Typed)
            return {};
        return place.kind == CellKind::Own ? ownText(rowAt(slot), place.index) : pooledText(slot, place.index);
    }
    static QStringView ownText(const Row& r, std::size_t index)
    {
        const quint32 begin = index == 0 ? 0 : r.ownEnds[index - 1];
        return QStringView(r.own).sliced(begin, r.ownEnds[index] - begin);
    }
    const QString& pooledText(int slot, std::size_t index) const
    {
        const TextPool::Number number = rowAt(slot).pooled[index];
        return number == TextPool::None ? unpooledText(slot, index) : m_pool.text(number);
    }
    // Replaces one own text, in place where the row's room allows.
    static void setOwnText(Row& r, std::size_t index, QStringView text);
    const QString& unpooledText(int slot, std::size_t pooledIndex) const;
    void setTextCell(int slot, DeviceColumn column, const QString& text);
    static quint64 unpooledKey(int slot, std::size_t pooledIndex)
    {
        return static_cast<quint64>(slot) * PooledColumnCount + pooledIndex;
    }
    QString typedCell(int slot, DeviceColumn column) const;
    QString lastUpdateText(int slot) const;
    void setLastUpdate(int slot, const QString& text);
    void setSlotCell(int slot, DeviceColumn column, const QString& text);
    SortKey sortKeyOf(int slot) const;
    int compareKeys(const SortKey& a, const SortKey& b) const;
    bool precedes(const SortKey& keyA, quint64 seqA, const SortKey& keyB, quint64 seqB) const;
    void sortEntries(std::vector<KeyOrderEntry>& entries) const;
    void countColour(std::size_t column, CellColour colour, int delta);
    void uncountColours(const Row& r);
    int placeNewSlot(int slot);
    // Moves the row to its sorted place; returns its row number after.
    int reposition(int slot);
    void rebuildOrder();
    void notifyRowsChanged(int first, int last);

    std::deque<Row> m_rows;  // grows without moving rows or doubling its size
    std::vector<int> m_freeSlots;
    SerialIndex m_bySerial;
    QHash<int, QString> m_otherLastUpdates;  // slot -> a LastUpdate text that is no time (rare)
    // Rows per column and background (other than none), so that a count
    // (the overdue devices, every second) does not walk a million rows.
    QHash<quint64, int> m_colouredRows;
    TextPool m_pool;
    // (slot, pooled column) -> a text the full pool has no room for (rare)
    QHash<quint64, QString> m_unpooledTexts;
    RowOrderTree m_order;
    quint64 m_nextSequence = 1;

    std::array<bool, DeviceColumnCount> m_visible{};
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    bool m_tableChanged = false;
    bool m_offerRefused = false;

    mutable std::unique_ptr<CopyState> m_copy;

    OverdueCheck* m_overdueCheck = nullptr;
    std::vector<DeviceTableObserver*> m_observers;
};

inline QString DeviceRowCells::operator[](DeviceColumn column) const
{
    return m_table.slotCell(m_slot, column);
}

inline QStringView DeviceRowCells::text(DeviceColumn column) const
{
    return m_table.textView(m_slot, column);
}

inline LastUpdateTime DeviceRowCells::lastUpdate() const
{
    return m_table.rowAt(m_slot).lastUpdate;
}

inline CellColour DeviceRowCells::background(DeviceColumn column) const
{
    const auto& colours = m_table.rowAt(m_slot).colours;
    return colours ? (*colours)[static_cast<std::size_t>(columnIndex(column))] : NoCellColour;
}
