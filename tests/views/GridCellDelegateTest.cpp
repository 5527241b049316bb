#include "register/views/GridCellDelegate.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Texts as devices send them: plain, too long for their column, right to
// left, marks stacked above and below the line, other scripts, a line
// break and the separator of length variants (both left to the style).
const QString kTexts[] = {
    QStringLiteral("12345678"),
    QStringLiteral("Site with a name much longer than its column is wide"),
    QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD 42"),
    QStringLiteral("Z\u0351\u036B\u0343\u036A\u0302\u036B\u033D\u034F\u0334\u0319\u0324\u031E\u0349\u035A\u032F\u031E\u0320\u034Ea"),
    QStringLiteral("\u6771\u4EAC \u00C4\u00D6\u00DC \u0411\u0435\u0440\u043B\u0438\u043D"),
    QStringLiteral("first\u2028second"),
    QStringLiteral("short\u009Clonger variant of the text"),
    QStringLiteral("trailing   "),
    QStringLiteral("\u2400\u2401 control pictures \u2421"),
};
constexpr int kColumns = 4;

struct Grid {
    QStandardItemModel model;
    QTableView view;
    QStyledItemDelegate plain;
    GridCellDelegate kept;

    Grid()
    {
        for (int row = 0; row < 12; ++row)
            appendRow(row);
        view.setModel(&model);
        // As the device grid shows its rows.
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setWordWrap(false);
        view.setTextElideMode(Qt::ElideRight);
        view.setAlternatingRowColors(true);
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
        view.resize(900, 400);
        for (int column = 0; column < kColumns; ++column)
            view.setColumnWidth(column, 90 + 60 * column);
        view.show();
    }
    void appendRow(int row)
    {
        QList<QStandardItem*> items;
        for (int column = 0; column < kColumns; ++column) {
            auto* item = new QStandardItem(kTexts[(row + column) % std::size(kTexts)]);
            if ((row + column) % 5 == 0)
                item->setBackground(QColor(0xC0, 0xFF, 0xC0));
            items.append(item);
        }
        model.appendRow(items);
    }
    QImage shown(QAbstractItemDelegate& delegate)
    {
        view.setItemDelegate(&delegate);
        return view.grab().toImage();
    }
};

// Empty when both pictures are the same, else where they differ.
std::string difference(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size())
        return "another size";
    QRect differing;
    int pixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != expected.pixel(x, y)) {
                differing |= QRect(x, y, 1, 1);
                ++pixels;
            }
        }
    }
    if (pixels == 0)
        return {};
    return QStringLiteral("%1 pixels differ within %2,%3 %4x%5")
        .arg(pixels).arg(differing.x()).arg(differing.y()).arg(differing.width()).arg(differing.height())
        .toStdString();
}

// The grid's cells look as the plain delegate draws them, in every state a
// cell can be shown in, and drawing them again takes the kept layouts.
TEST(GridCellDelegateTest, CellsLookAsThePlainDelegateDrawsThemAndKeptLayoutsAreUsedAgain)
{
    Grid grid;
    struct Step {
        const char* what;
        std::function<void(Grid&)> change;
        int newLayouts = -1;  // -1: not counted
    };
    const Step steps[] = {
        {"first look", [](Grid&) {}},
        {"a row with a coloured cell chosen", [](Grid& g) { g.view.selectRow(4); }},
        {"the current cell with the focus",
         [](Grid& g) {
             g.view.activateWindow();
             g.view.setFocus();
             g.view.setCurrentIndex(g.model.index(2, 1));
         }},
        // Only the new row's text is new: the others are drawn from their layouts.
        {"rows moved down", [](Grid& g) { g.model.insertRow(0, new QStandardItem(QStringLiteral("new row"))); }, 1},
        {"a narrower column", [](Grid& g) { g.view.setColumnWidth(1, 40); }},
        {"a wider column", [](Grid& g) { g.view.setColumnWidth(1, 400); }},
        {"scrolled", [](Grid& g) { g.view.scrollToBottom(); }},
        {"taller rows", [](Grid& g) { g.view.verticalHeader()->setDefaultSectionSize(40); }},
        {"another font",
         [](Grid& g) {
             QFont font = g.view.font();
             font.setPointSize(font.pointSize() + 3);
             g.view.setFont(font);
         }},
        {"elided on the left", [](Grid& g) { g.view.setTextElideMode(Qt::ElideLeft); }},
        {"right to left", [](Grid& g) { g.view.setLayoutDirection(Qt::RightToLeft); }},
        {"disabled", [](Grid& g) { g.view.setEnabled(false); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = grid.kept.laidOutCount();
        step.change(grid);
        QCoreApplication::processEvents();  // the view lays itself out anew
        const QImage expected = grid.shown(grid.plain);
        const QImage first = grid.shown(grid.kept);
        EXPECT_EQ(difference(first, expected), "");
        const int laidOut = grid.kept.laidOutCount();
        if (step.newLayouts >= 0) {
            EXPECT_EQ(laidOut - before, step.newLayouts);
        }
        EXPECT_EQ(difference(grid.shown(grid.kept), expected), "");
        EXPECT_EQ(grid.kept.laidOutCount(), laidOut) << "drawn again without a change";
    }
}

}  // namespace
