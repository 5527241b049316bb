#include "register/views/DeviceTableModel.h"

#include "register/DeviceTable.h"
#include "register/RemoteProtocol.h"

#include <QColor>

#include <algorithm>

namespace {

constexpr qsizetype kMaxShownLength = 512;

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
    return parent.isValid() ? 0 : m_table.rowCount();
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
    if (!index.isValid() || index.row() >= m_table.rowCount() || index.column() >= DeviceColumnCount)
        return {};
    const int row = index.row() + 1;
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
    if (m_table.rowCount() > 0)
        emit dataChanged(index(0, 0), index(m_table.rowCount() - 1, DeviceColumnCount - 1), {Qt::ToolTipRole});
}

void DeviceTableModel::rowAboutToBeInserted(int row) { beginInsertRows(QModelIndex(), row - 1, row - 1); }

void DeviceTableModel::rowInserted(int /*row*/) { endInsertRows(); }

void DeviceTableModel::rowAboutToBeRemoved(int row) { beginRemoveRows(QModelIndex(), row - 1, row - 1); }

void DeviceTableModel::rowRemoved(int /*row*/) { endRemoveRows(); }

void DeviceTableModel::rowMoved(int from, int to)
{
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
    if (first <= last)
        emit dataChanged(index(first - 1, 0), index(last - 1, DeviceColumnCount - 1));
}

void DeviceTableModel::tableAboutToBeReset() { beginResetModel(); }

void DeviceTableModel::tableReset() { endResetModel(); }

void DeviceTableModel::columnsChanged() { emit columnsVisibilityChanged(); }
