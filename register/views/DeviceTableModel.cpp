#include "register/views/DeviceTableModel.h"

#include "register/DeviceTable.h"
#include "register/RemoteProtocol.h"

#include <QColor>

#include <algorithm>
#include <utility>

namespace {

// Counted in UTF-16 units; a cut text ends up one longer because of the ellipsis, so 600 units
// become 513.
constexpr qsizetype kMaxShownLength = 512;

// The columns a search looks in.
constexpr DeviceColumn kSearchedColumns[] = {DeviceColumn::SerialNumber, DeviceColumn::DeviceName,
                                             DeviceColumn::TargetName, DeviceColumn::GprsIpAddress,
                                             DeviceColumn::LanIpAddress};

// Red sits in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128, blue 255.
QColor fromWindowsColour(CellColour colour)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace

DeviceTableModel::DeviceTableModel(DeviceTable& table, QObject* parent) : QAbstractTableModel(parent), m_table(table)
{
    m_table.addObserver(this);
}

// Deregistering keeps the table from notifying a destroyed model; it also means the table must
// outlive the model.
DeviceTableModel::~DeviceTableModel() { m_table.removeObserver(this); }

int DeviceTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_filtered ? m_table.markedRowCount() : m_table.rowCount();
}

int DeviceTableModel::tableRow(int modelRow) const
{
    if (!m_filtered)
        return modelRow + 1;
    return m_table.markedRow(modelRow + 1);
}

int DeviceTableModel::modelRow(int tableRow) const
{
    if (tableRow < 1 || tableRow > m_table.rowCount())
        return -1;
    if (!m_filtered)
        return tableRow - 1;
    return m_table.isRowMarked(tableRow) ? m_table.markedRowsBefore(tableRow) : -1;
}

bool DeviceTableModel::accepts(int tableRow) const
{
    if (!m_filtered)
        return true;
    const std::optional<DeviceRowCells> cells = m_table.cellsOfRow(tableRow);
    return cells && acceptsCells(*cells);
}

void DeviceTableModel::setFilter(const QString& text, bool overdueOnly)
{
    if (text == m_filterText && overdueOnly == m_overdueOnly)
        return;
    // More letters, or the overdue rows only, can only hide rows: only the
    // rows shown now need a look, not the whole table.
    const bool narrowing = m_filtered && text.contains(m_filterText, Qt::CaseInsensitive)
                           && (overdueOnly || !m_overdueOnly);
    beginResetModel();
    m_filterText = text;
    m_overdueOnly = overdueOnly;
    m_matcher.setPattern(text);
    m_matcher.setCaseSensitivity(Qt::CaseInsensitive);
    m_filtered = !text.isEmpty() || overdueOnly;
    rebuildShown(narrowing);
    endResetModel();
}

bool DeviceTableModel::acceptsCells(const DeviceRowCells& cells) const
{
    if (m_overdueOnly && cells.background(DeviceColumn::LastUpdate) != OverdueColour)
        return false;
    bool shown = m_filterText.isEmpty();
    for (std::size_t i = 0; !shown && i < std::size(kSearchedColumns); ++i)
        shown = matches(cells.text(kSearchedColumns[i]));
    return shown;
}

void DeviceTableModel::rebuildShown(bool narrowing)
{
    // Without a filter the marks are left as they are: they are set anew
    // when a filter is set.
    if (!m_filtered)
        return;
    // One walk over the table: a row's cells without looking its place up
    // for every column.
    m_table.markRows([this](const DeviceRowCells& cells) { return acceptsCells(cells); }, narrowing);
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : DeviceColumnCount;
}

QString DeviceTableModel::displayText(const QString& cell)
{
    // Most cells show as they are: no copy for them.
    const bool plain = cell.size() <= kMaxShownLength && std::none_of(cell.cbegin(), cell.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
    if (plain)
        return cell;
    QString text = cell.size() > kMaxShownLength ? cell.left(kMaxShownLength) + QChar(0x2026) : cell;
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20)
            c = QChar(static_cast<char16_t>(0x2400 + code));  // control pictures
        else if (code == 0x7F)
            c = QChar(0x2421);
    }
    return text;
}

QString DeviceTableModel::cellText(int row, DeviceColumn column) const
{
    switch (column) {
    case DeviceColumn::LastUpdate:
        if (const LastUpdateTime time = m_table.lastUpdate(row); time.isValid())
            return time.text();
        return displayText(m_table.cell(row, column));  // a text that is no time, as it came
    case DeviceColumn::RemoteProt:
        return remoteProtocolName(m_table.remoteProtocol(row));
    default:
        return displayText(m_table.cell(row, column));
    }
}

int DeviceTableModel::shownTableRow(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= DeviceColumnCount)
        return 0;
    const int row = tableRow(index.row());
    return row >= 1 && row <= m_table.rowCount() ? row : 0;
}

QVariant DeviceTableModel::cellData(int row, DeviceColumn column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    case Qt::ToolTipRole: {
        const QString tip = cellTooltipText(column, m_table.cell(row, column), currentLanguage());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::BackgroundRole: {
        const CellColour colour = m_table.cellBackground(row, column);
        return colour == NoCellColour ? QVariant() : QVariant(fromWindowsColour(colour));
    }
    case Qt::TextAlignmentRole:
        // Right-to-left texts stay in their cell's reading order of the grid.
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const
{
    const int row = shownTableRow(index);
    return row > 0 ? cellData(row, static_cast<DeviceColumn>(index.column()), role) : QVariant();
}

void DeviceTableModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    // The row is looked up once for all the roles a cell is drawn with
    // (with a search that is a walk down the row tree).
    const int row = shownTableRow(index);
    for (QModelRoleData& roleData : roleDataSpan)
        roleData.setData(row > 0 ? cellData(row, static_cast<DeviceColumn>(index.column()), roleData.role()) : QVariant());
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= DeviceColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columnCaption(static_cast<DeviceColumn>(section), currentLanguage());
    return {};
}

void DeviceTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= DeviceColumnCount) {
        m_table.setSortOrder(QString());
        return;
    }
    m_table.setSortOrder(columnKey(static_cast<DeviceColumn>(column))
                         + (order == Qt::DescendingOrder ? QStringLiteral(" desc") : QStringLiteral(" asc")));
}

void DeviceTableModel::languageChanged()
{
    emit headerDataChanged(Qt::Horizontal, 0, DeviceColumnCount - 1);
    if (const int rows = rowCount(); rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, DeviceColumnCount - 1), {Qt::ToolTipRole});
}

void DeviceTableModel::rowAboutToBeInserted(int row)
{
    if (!m_filtered)
        beginInsertRows(QModelIndex(), row - 1, row - 1);
}

void DeviceTableModel::rowInserted(int row)
{
    if (!m_filtered) {
        endInsertRows();
        return;
    }
    if (!accepts(row))
        return;
    const int at = m_table.markedRowsBefore(row);
    beginInsertRows(QModelIndex(), at, at);
    m_table.setRowMarked(row, true);
    endInsertRows();
}

void DeviceTableModel::rowAboutToBeRemoved(int row)
{
    if (!m_filtered) {
        beginRemoveRows(QModelIndex(), row - 1, row - 1);
        return;
    }
    m_removing = modelRow(row);
    if (m_removing >= 0)
        beginRemoveRows(QModelIndex(), m_removing, m_removing);
}

void DeviceTableModel::rowRemoved(int /*row*/)
{
    // The table has dropped the row and its mark.
    if (!m_filtered || std::exchange(m_removing, -1) >= 0)
        endRemoveRows();
}

void DeviceTableModel::filteredRowChanged(int row)
{
    const int at = modelRow(row);
    const bool shown = accepts(row);
    if (at >= 0) {
        // Shown with its new cells until it leaves.
        emit dataChanged(index(at, 0), index(at, DeviceColumnCount - 1));
        if (!shown)
            queueShownChange(m_leaving, row);
    } else if (shown) {
        queueShownChange(m_entering, row);
    }
}

void DeviceTableModel::queueShownChange(std::vector<QString>& serials, int row)
{
    serials.push_back(m_table.cell(row, DeviceColumn::SerialNumber));
    if (!std::exchange(m_changeQueued, true))
        QMetaObject::invokeMethod(this, &DeviceTableModel::applyShownChanges, Qt::QueuedConnection);
}

std::vector<int> DeviceTableModel::pendingRows(std::vector<QString>& serials, bool shown)
{
    std::vector<int> rows;
    for (const QString& serial : serials) {
        const int row = m_table.findRowBySerial(serial);
        if (m_filtered && row > 0 && m_table.isRowMarked(row) == shown && accepts(row) != shown)
            rows.push_back(row);
    }
    serials.clear();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void DeviceTableModel::applyShownChanges()
{
    m_changeQueued = false;
    std::vector<int> leaving = pendingRows(m_leaving, true);
    std::vector<int> entering = pendingRows(m_entering, false);
    exchangeShownRows(leaving, entering);
    for (const int row : entering) {
        const int at = m_table.markedRowsBefore(row);
        beginInsertRows(QModelIndex(), at, at);
        m_table.setRowMarked(row, true);
        endInsertRows();
    }
    removeLeavingRows(leaving);
}

std::vector<int> DeviceTableModel::tableRows(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(indexes.size()));
    for (const QModelIndex& i : indexes)
        rows.push_back(tableRow(i.row()));
    return rows;
}

void DeviceTableModel::exchangeShownRows(std::vector<int>& leaving, std::vector<int>& entering)
{
    // A row the view holds (the current row, the selection) leaves as a
    // removal, so the view lets go of it as it always does.
    const QModelIndexList kept = persistentIndexList();
    const std::vector<int> keptRows = tableRows(kept);
    std::vector<int> out;
    std::vector<int> stay;
    for (const int row : leaving) {
        const bool held = std::find(keptRows.begin(), keptRows.end(), row) != keptRows.end();
        (held || out.size() == entering.size() ? stay : out).push_back(row);
    }
    if (out.empty())
        return;
    const std::vector<int> in(entering.begin(), entering.begin() + static_cast<std::ptrdiff_t>(out.size()));
    entering.erase(entering.begin(), entering.begin() + static_cast<std::ptrdiff_t>(out.size()));
    leaving = std::move(stay);
    // As many rows come as go: only the rows between the first and the last
    // place concerned change, before and after it the rows stay as they were.
    int first = rowCount();
    int last = -1;
    auto span = [&first, &last](int at) {
        first = qMin(first, at);
        last = qMax(last, at);
    };
    for (const int row : out)
        span(modelRow(row));
    for (const int row : out)
        m_table.setRowMarked(row, false);
    for (const int row : in)
        m_table.setRowMarked(row, true);
    for (const int row : in)
        span(modelRow(row));
    QModelIndexList from;
    QModelIndexList to;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept[i].row() < first || kept[i].row() > last)
            continue;
        const int at = modelRow(keptRows[static_cast<std::size_t>(i)]);
        if (at != kept[i].row()) {
            from.append(kept[i]);
            to.append(index(at, kept[i].column()));
        }
    }
    changePersistentIndexList(from, to);
    emit dataChanged(index(first, 0), index(last, DeviceColumnCount - 1));
}

void DeviceTableModel::removeLeavingRows(const std::vector<int>& rows)
{
    if (rows.size() == 1) {
        const int at = modelRow(rows.front());
        beginRemoveRows(QModelIndex(), at, at);
        m_table.setRowMarked(rows.front(), false);
        endRemoveRows();
        return;
    }
    if (rows.empty())
        return;
    // One change of the layout for all of them; the indexes the view keeps
    // (the current row, the selection) follow their rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList kept = persistentIndexList();
    const std::vector<int> keptRows = tableRows(kept);
    for (const int row : rows)
        m_table.setRowMarked(row, false);
    QModelIndexList moved;
    moved.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const int at = modelRow(keptRows[static_cast<std::size_t>(i)]);
        moved.append(at < 0 ? QModelIndex() : index(at, kept[i].column()));
    }
    changePersistentIndexList(kept, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DeviceTableModel::rowAboutToBeMoved(int from, int /*to*/)
{
    if (!m_filtered)
        return;
    // The row's cells are written: it is shown or hidden where it still is,
    // and then moves among the shown rows, or unseen.
    filteredRowChanged(from);
    m_moving = modelRow(from);
}

void DeviceTableModel::rowMoved(int from, int to)
{
    int before = from - 1;
    int after = to - 1;
    if (m_filtered) {
        before = std::exchange(m_moving, -1);
        if (before < 0)
            return;
        after = m_table.markedRowsBefore(to);
    }
    // Told as a change of the rows between the two places, not as a move:
    // for a move the view walks every row of its row header, which at
    // 100 000 rows cost more than the rest of a report together.
    emit dataChanged(index(qMin(before, after), 0), index(qMax(before, after), DeviceColumnCount - 1));
    if (before != after)
        emit rowRelocated(before, after);
}

void DeviceTableModel::rowsChanged(int firstRow, int lastRow)
{
    const int first = qMax(firstRow, 1);
    const int last = qMin(lastRow, m_table.rowCount());
    if (m_filtered) {
        // Many rows at once (a refresh, all marked unsynced): shown anew.
        constexpr int kRowByRow = 64;
        if (last - first >= kRowByRow) {
            beginResetModel();
            rebuildShown(false);
            endResetModel();
            return;
        }
        for (int row = first; row <= last; ++row)
            filteredRowChanged(row);
        return;
    }
    if (first <= last)
        emit dataChanged(index(first - 1, 0), index(last - 1, DeviceColumnCount - 1));
}

void DeviceTableModel::tableAboutToBeReset() { beginResetModel(); }

void DeviceTableModel::tableReset()
{
    // A new order or an empty table: the marks are still right.
    endResetModel();
}

void DeviceTableModel::columnsChanged() { emit columnsVisibilityChanged(); }
