#include "register/views/DeviceGrid.h"

#include "register/DeviceRegister.h"
#include "register/DeviceTable.h"
#include "register/db/TaluColumns.h"
#include "register/views/DeviceTableModel.h"
#include "register/views/GridCellDelegate.h"
#include "register/views/GridScrollBar.h"
#include "shell/CurrentFrontend.h"
#include "shell/Language.h"
#include "shell/views/KeyedMenu.h"
#include "shell/views/WindowPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolTip>

namespace {

constexpr int kCopyConfirmationTicks = 90;
constexpr qsizetype kMaxCaptionName = 80;

int deviceNameWidth()
{
    for (const TaluColumn& column : taluColumns()) {
        if (column.text == &DeviceEntry::deviceName)
            return column.width;
    }
    return 64;
}

// The widest text of the columns whose texts all have one form.
QString widestFixedText(DeviceColumn column)
{
    switch (column) {
    case DeviceColumn::LastUpdate:
        return QStringLiteral("8888-88-88 88:88:88");
    case DeviceColumn::GprsIpAddress:
    case DeviceColumn::LanIpAddress:
        return QStringLiteral("888.888.888.888");
    default:
        return {};
    }
}

// Menus read a single "&" as the mark of a shortcut key; doubled, it is shown as itself, so "R&D"
// is passed as "R&&D".
QString menuText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

DeviceGrid::DeviceGrid(DeviceRegister& devices, QWidget* parent)
    : QTableView(parent),
      m_devices(devices),
      m_table(devices.table()),
      m_model(new DeviceTableModel(m_table, this)),
      m_popup(new KeyedMenu(this))
{
    setObjectName(QStringLiteral("grdDevices"));
    setVerticalScrollBar(new GridScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new GridScrollBar(Qt::Horizontal, this));
    setModel(m_model);
    setItemDelegate(new GridCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    // Rows of one height: the view never measures 100 000 rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    // The header shows the table's sort state before sorting is switched on,
    // so switching it on sorts nothing anew.
    showSortState();
    setSortingEnabled(true);

    connect(m_model, &DeviceTableModel::columnsVisibilityChanged, this, &DeviceGrid::applyColumnVisibility);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DeviceGrid::showSortState);
    connect(m_model, &DeviceTableModel::rowRelocated, this, &DeviceGrid::followRelocatedRow);
    connect(m_popup, &KeyedMenu::itemClicked, this, &DeviceGrid::popupItemClicked);
    m_popup->create(this, QStringLiteral("mnuPopup"));
}

DeviceGrid::~DeviceGrid() = default;

void DeviceGrid::buildDeviceGrid()
{
    for (int column = 0; column < DeviceColumnCount; ++column)
        setColumnWidth(column, defaultColumnWidth(static_cast<DeviceColumn>(column)));
    applyColumnVisibility();
    showSortState();
}

int DeviceGrid::defaultColumnWidth(DeviceColumn column) const
{
    // The designed widths were measured for a smaller font than the desktop
    // gives here: a column is at least as wide as its caption in either
    // language, with the sort arrow beside it, and as a time or an address.
    const QHeaderView* header = horizontalHeader();
    QFont font = header->font();
    font.setBold(true);  // measured as the header measures its sections
    int width = columnInfo(column).widthTwips / TwipsPerPixel;
    for (const Language language : {Language::German, Language::English}) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.fontMetrics = QFontMetrics(font);
        option.orientation = Qt::Horizontal;
        option.text = columnCaption(column, language);
        option.sortIndicator = QStyleOptionHeader::SortDown;
        const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        width = qMax(width, needed.width());
    }
    const QString widest = widestFixedText(column);
    if (!widest.isEmpty()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.text = widest;
        option.features |= QStyleOptionViewItem::HasDisplay;
        const QSize needed = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
        width = qMax(width, needed.width() + 1);  // and the grid line
    }
    return width;
}

void DeviceGrid::applyColumnVisibility()
{
    for (int column = 0; column < DeviceColumnCount; ++column)
        setColumnHidden(column, !m_table.isColumnVisible(static_cast<DeviceColumn>(column)));
}

void DeviceGrid::showSortState()
{
    const QString order = m_table.sortOrder();
    const int column = columnByKey(order.section(QLatin1Char(' '), 0, 0));
    QHeaderView* header = horizontalHeader();
    const QSignalBlocker block(header);  // showing the state must not sort again
    if (column < 0) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header->setSortIndicator(column, order.endsWith(QLatin1String(" desc")) ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void DeviceGrid::followRelocatedRow(int from, int to)
{
    // The chosen row stays with its device.
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // Works out where the current row ends up when one row moves. From 2 to 5, row 2 becomes 5 and
    // rows 3 to 5 go down by one; from 5 to 2, row 5 becomes 2 and rows 2 to 4 go up by one. Rows
    // outside that range keep their place, and the function returns early.
    int row = current.row();
    if (row == from)
        row = to;
    else if (from < row && row <= to)
        --row;
    else if (to <= row && row < from)
        ++row;
    else
        return;
    // Following the device must not scroll the grid to it.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    // Sets the current index and the selection in one step, so the highlighted row and the current
    // cell cannot point to different devices.
    selectionModel()->setCurrentIndex(m_model->index(row, current.column()),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setAutoScroll(scrolls);
}

void DeviceGrid::languageChanged() { m_model->languageChanged(); }

QString DeviceGrid::rowCaption(const QString& deviceName, const QString& serialNumber)
{
    QString name = DeviceTableModel::displayText(deviceName);
    if (name.size() > kMaxCaptionName)
        name = name.left(kMaxCaptionName) + QChar(0x2026);
    // The name is isolated, so right-to-left text cannot reorder the serial.
    return QChar(0x2068) + name + QChar(0x2069) + QStringLiteral(" (") + DeviceTableModel::displayText(serialNumber)
           + QLatin1Char(')');
}

void DeviceGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    selectRow(index.row());
    openRowPopup(m_model->tableRow(index.row()), event->globalPos());
}

void DeviceGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        copyCell(m_model->tableRow(index.row()), index.column());
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void DeviceGrid::openRowPopup(int row, const QPoint& globalPosition)
{
    if (!chooseRow(row))
        return;
    m_popup->clearItems();
    const bool german = currentLanguage() == Language::German;
    const QString caption = menuText(m_popupCaption);
    m_popup->addItem(german ? caption + QStringLiteral(" umbenennen") : QStringLiteral("Rename ") + caption,
                     QStringLiteral("mnuPopupRename"));
    m_popup->addItem(german ? caption + QStringLiteral(" löschen") : QStringLiteral("Delete ") + caption,
                     QStringLiteral("mnuPopupDelete"));
    m_popup->addItem(german ? QStringLiteral("Verlauf…") : QStringLiteral("History…"), QStringLiteral("mnuPopupHistory"));
    m_popup->showPopup(globalPosition);
}

bool DeviceGrid::chooseRow(int row)
{
    if (row < 1 || row > m_table.rowCount())
        return false;
    m_popupSerial = m_table.cell(row, DeviceColumn::SerialNumber);
    m_popupCaption = rowCaption(m_table.cell(row, DeviceColumn::DeviceName), m_popupSerial);
    return true;
}

void DeviceGrid::keyPressEvent(QKeyEvent* event)
{
    // The popup's commands for the current row, from the keyboard.
    const QModelIndex current = currentIndex();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && current.isValid()) {
        const int key = event->key();
        if (key == Qt::Key_Delete || key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            if (!chooseRow(m_model->tableRow(current.row())))
                return;
            if (key == Qt::Key_Delete)
                deleteDevice();
            else if (key == Qt::Key_F2)
                renameDevice();
            else
                emit historyRequested(m_popupSerial);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void DeviceGrid::popupItemClicked(const QString& key)
{
    if (key == QLatin1String("mnuPopupRename"))
        renameDevice();
    else if (key == QLatin1String("mnuPopupDelete"))
        deleteDevice();
    else if (key == QLatin1String("mnuPopupHistory"))
        emit historyRequested(m_popupSerial);
}

void DeviceGrid::renameDevice()
{
    // Rows move while the box is open (reports keep arriving): the row is
    // found again by its serial number afterwards.
    const QString serial = m_popupSerial;
    const int row = m_table.findRowBySerial(serial);
    if (serial.isEmpty() || row < 1)
        return;
    const QString name = m_table.cell(row, DeviceColumn::DeviceName);
    const QString answer = askText(translated(QStringLiteral("Neuer Name für "), QStringLiteral("New name for "))
                                        + DeviceTableModel::displayText(name) + QStringLiteral(" ?"),
                                    m_popupCaption, name);
    if (answer.isEmpty())
        return;
    const QString newName = answer.left(deviceNameWidth());
    if (const QString refusal = DeviceRegister::nameRefusal(newName); !refusal.isEmpty()) {
        showMessage(refusal, MessageStyle::Warning, QStringLiteral("TALU"));
        return;
    }
    // Nothing happens to a device deleted meanwhile.
    if (m_devices.renameDevice(serial, newName) && newName.size() < answer.size()) {
        showMessage(translated(QStringLiteral("Der Name ist länger als %1 Zeichen; gespeichert wurde:\r\n%2"),
                               QStringLiteral("The name is longer than %1 characters; it was stored as:\r\n%2"))
                        .arg(deviceNameWidth())
                        .arg(DeviceTableModel::displayText(newName)),
                    MessageStyle::Information, m_popupCaption);
    }
}

QString DeviceGrid::cellToolTip(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const QString hint = index.data(Qt::ToolTipRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    // The room the delegate leaves for the text: the cell less its margins.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const bool cut = fontMetrics().horizontalAdvance(text) > visualRect(index).width() - 2 * margin;
    if (!cut || text.isEmpty())
        return hint;
    return hint.isEmpty() ? text : text + QStringLiteral("\n") + hint;
}

bool DeviceGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = cellToolTip(index);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        return true;
    }
    return QTableView::viewportEvent(event);
}

void DeviceGrid::deleteDevice()
{
    const QString serial = m_popupSerial;
    if (serial.isEmpty() || m_table.findRowBySerial(serial) < 1)
        return;
    const QString question = translated(m_popupCaption + QStringLiteral(" löschen ?"),
                                QStringLiteral("Delete ") + m_popupCaption + QStringLiteral(" ?"));
    if (showMessage(question, MessageStyle::YesNo | MessageStyle::Warning, QStringLiteral("TALU")) != MessageAnswer::Yes)
        return;
    m_devices.deleteDevice(serial);
}

bool DeviceGrid::copyCell(int row, int column)
{
    if (row < 1 || row > m_table.rowCount() || column < 0 || column >= DeviceColumnCount)
        return false;
    const auto deviceColumn = static_cast<DeviceColumn>(column);
    const QString text = m_table.cell(row, deviceColumn);
    const Language language = currentLanguage();
    if (copyDescription(deviceColumn, text, language).isEmpty())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QCoreApplication::processEvents();
    clipboard->setText(text);
    if (clipboard->text() != text) {
        showMessage(copyFailureText(deviceColumn, text, language), MessageStyle::Warning, QStringLiteral("TALU"));
        return false;
    }
    emit statusMessage(copyConfirmationText(deviceColumn, text, language), kCopyConfirmationTicks);
    return true;
}
