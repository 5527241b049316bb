#include "register/views/DeviceTableModel.h"

#include "register/DeviceTable.h"
#include "register/RemoteProtocol.h"

#include <QColor>

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype kMaxShownLength = 512;

// The columns a search looks in.
constexpr DeviceColumn kSearchedColumns[] = {DeviceColumn::SerialNumber, DeviceColumn::DeviceName,
                                             DeviceColumn::TargetName, DeviceColumn::GprsIpAddress,
                                             DeviceColumn::LanIpAddress};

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

DeviceTableModel::~DeviceTableModel() { m_table.removeObserver(this); }

int DeviceTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_filtered ? static_cast<int>(m_shown.size()) : m_table.rowCount();
}

int DeviceTableModel::tableRow(int modelRow) const
{
    if (!m_filtered)
        return modelRow + 1;
    return modelRow >= 0 && modelRow < static_cast<int>(m_shown.size()) ? m_shown[static_cast<std::size_t>(modelRow)]
                                                                          : -1;
}

int DeviceTableModel::modelRow(int tableRow) const
{
    if (!m_filtered)
        return tableRow >= 1 && tableRow <= m_table.rowCount() ? tableRow - 1 : -1;
    const qsizetype at = lowerBound(tableRow);
    return at < static_cast<qsizetype>(m_shown.size()) && m_shown[static_cast<std::size_t>(at)] == tableRow
               ? static_cast<int>(at)
               : -1;
}

qsizetype DeviceTableModel::lowerBound(int tableRow) const
{
    return std::lower_bound(m_shown.cbegin(), m_shown.cend(), tableRow) - m_shown.cbegin();
}

bool DeviceTableModel::accepts(int tableRow) const
{
    if (!m_filtered)
        return true;
    if (m_overdueOnly && m_table.cellBackground(tableRow, DeviceColumn::LastUpdate) != OverdueColour)
        return false;
    if (m_filterText.isEmpty())
        return true;
    for (const DeviceColumn column : kSearchedColumns) {
        if (matches(m_table.cell(tableRow, column)))
            return true;
    }
    return false;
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

void DeviceTableModel::rebuildShown(bool narrowing)
{
    if (!m_filtered) {
        m_shown = {};
        return;
    }
    if (narrowing) {
        std::erase_if(m_shown, [this](int row) { return !accepts(row); });
        return;
    }
    m_shown.clear();
    // One walk over the table: a row's cells without looking its place up
    // for every column.
    m_table.forEachRow([&](int row, const DeviceRowCells& cells) {
        if (m_overdueOnly && cells.background(DeviceColumn::LastUpdate) != OverdueColour)
            return true;
        bool shown = m_filterText.isEmpty();
        for (std::size_t i = 0; !shown && i < std::size(kSearchedColumns); ++i)
            shown = matches(cells[kSearchedColumns[i]]);
        if (shown)
            m_shown.push_back(row);
        return true;
    });
}

void DeviceTableModel::shiftShown(int fromTableRow, int toTableRow, int delta)
{
    for (qsizetype i = lowerBound(fromTableRow); i < static_cast<qsizetype>(m_shown.size()); ++i) {
        int& row = m_shown[static_cast<std::size_t>(i)];
        if (row > toTableRow)
            break;
        row += delta;
    }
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

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= DeviceColumnCount)
        return {};
    const int row = tableRow(index.row());
    if (row < 1 || row > m_table.rowCount())
        return {};
    const auto column = static_cast<DeviceColumn>(index.column());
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
    shiftShown(row, m_table.rowCount(), 1);
    if (!accepts(row))
        return;
    const auto at = static_cast<int>(lowerBound(row));
    beginInsertRows(QModelIndex(), at, at);
    m_shown.insert(m_shown.begin() + at, row);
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

void DeviceTableModel::rowRemoved(int row)
{
    if (!m_filtered) {
        endRemoveRows();
        return;
    }
    const int removing = std::exchange(m_removing, -1);
    if (removing >= 0)
        m_shown.erase(m_shown.begin() + removing);
    shiftShown(row + 1, m_table.rowCount() + 1, -1);
    if (removing >= 0)
        endRemoveRows();
}

void DeviceTableModel::filteredRowMoved(int from, int to)
{
    const int before = modelRow(from);
    const bool shown = accepts(to);
    // Where the row lands among the other shown rows once they have shifted.
    int after = 0;
    if (from < to)
        after = static_cast<int>(std::upper_bound(m_shown.cbegin(), m_shown.cend(), to) - m_shown.cbegin())
                - (before >= 0 ? 1 : 0);
    else
        after = static_cast<int>(lowerBound(to));
    auto update = [&](bool insert) {
        if (before >= 0)
            m_shown.erase(m_shown.begin() + before);
        if (from < to)
            shiftShown(from + 1, to, -1);
        else
            shiftShown(to, from - 1, 1);
        if (insert)
            m_shown.insert(m_shown.begin() + after, to);
    };
    if (before >= 0 && shown && before != after) {
        // Told as a change of the rows between, as without a filter: a move
        // costs the view a walk over all its rows.
        update(true);
        emit dataChanged(index(qMin(before, after), 0), index(qMax(before, after), DeviceColumnCount - 1));
        emit rowRelocated(before, after);
        return;
    } else if (before >= 0 && !shown) {
        beginRemoveRows(QModelIndex(), before, before);
        update(false);
        endRemoveRows();
    } else if (before < 0 && shown) {
        // The shifted rows keep their model rows; only the moved one appears.
        update(false);
        beginInsertRows(QModelIndex(), after, after);
        m_shown.insert(m_shown.begin() + after, to);
        endInsertRows();
        return;
    } else {
        update(shown);
    }
    if (shown)
        emit dataChanged(index(after, 0), index(after, DeviceColumnCount - 1));
}

void DeviceTableModel::filteredRowChanged(int row)
{
    const int at = modelRow(row);
    const bool shown = accepts(row);
    if (at >= 0 && shown) {
        emit dataChanged(index(at, 0), index(at, DeviceColumnCount - 1));
    } else if (at >= 0) {
        beginRemoveRows(QModelIndex(), at, at);
        m_shown.erase(m_shown.begin() + at);
        endRemoveRows();
    } else if (shown) {
        const auto to = static_cast<int>(lowerBound(row));
        beginInsertRows(QModelIndex(), to, to);
        m_shown.insert(m_shown.begin() + to, row);
        endInsertRows();
    }
}

void DeviceTableModel::rowMoved(int from, int to)
{
    if (m_filtered) {
        filteredRowMoved(from, to);
        return;
    }
    // Told as a change of the rows between the two places, not as a move:
    // for a move the view walks every row of its row header, which at
    // 100 000 rows cost more than the rest of a report together.
    const int first = qMin(from, to) - 1;
    const int last = qMax(from, to) - 1;
    emit dataChanged(index(first, 0), index(last, DeviceColumnCount - 1));
    emit rowRelocated(from - 1, to - 1);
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
    rebuildShown(false);
    endResetModel();
}

void DeviceTableModel::columnsChanged() { emit columnsVisibilityChanged(); }
