#include "register/views/GridCellDelegate.h"

#include <QApplication>
#include <QCommonStyle>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include <utility>

namespace {

// Layouts kept per generation: more than the cells of a full screen.
constexpr std::size_t kKeptLayouts = 2048;

// What the style and QFontMetrics::elidedText take for the separator of a
// text's length variants.
constexpr char16_t kVariantSeparator = 0x9C;

// The style whose item drawing this delegate follows: its text is drawn by
// the common style's code, which the delegate repeats.
const QCommonStyle* followedStyle(const QStyle* style)
{
    return qstrcmp(style->metaObject()->className(), "QFusionStyle") == 0 ? qobject_cast<const QCommonStyle*>(style)
                                                                          : nullptr;
}

QTextOption textOptionOf(const QStyleOptionViewItem& option)
{
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    return textOption;
}

// Lines as the style lays out an item's text.
void layOutLines(QTextLayout& layout, int lineWidth)
{
    // Kept whole: by default the glyphs are dropped and shaped again for every drawing.
    layout.setCacheEnabled(true);
    qreal height = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
}

}  // namespace

GridCellDelegate::GridCellDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    m_recent.reserve(kKeptLayouts);
}

GridCellDelegate::~GridCellDelegate() = default;

std::size_t GridCellDelegate::KeyHash::operator()(const Key& key) const noexcept
{
    return qHashMulti(0, key.text, key.width, key.height);
}

bool GridCellDelegate::drawsText(const QStyleOptionViewItem& option) const
{
    constexpr auto kOtherParts = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator
                                 | QStyleOptionViewItem::HasDecoration;
    return (option.features & QStyleOptionViewItem::HasDisplay) && !(option.features & kOtherParts)
           && !(option.state & (QStyle::State_HasFocus | QStyle::State_Editing))
           && option.decorationPosition == QStyleOptionViewItem::Left && !option.text.isEmpty();
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QCommonStyle* common = followedStyle(style);
    if (!drawsText(cell) || !common) {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        return;
    }
    // Without a decoration the text has the whole cell, less the margins.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);
    keepFor(cell);
    const Shown& text = shown(cell, textRect);
    if (!text.layout) {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        return;
    }
    // The panel by the common style's item code, which the followed style
    // uses for it (without the palette colours that style works out first
    // for every element it draws), then the text with the style's pen,
    // clipped to the cell only where its glyphs would reach out of it:
    // saving and clipping the painter cost as much as drawing the text.
    common->QCommonStyle::drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
    QPalette::ColorGroup group = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QPalette::ColorRole role = cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    const QPointF at = textRect.topLeft() + text.offset;
    const bool clipped = painter->hasClipping() || !cell.rect.contains(text.ink.translated(at.toPoint()));
    if (clipped) {
        painter->save();
        painter->setClipRect(cell.rect);
    }
    const QPen pen = painter->pen();
    painter->setPen(cell.palette.color(group, role));
    text.layout->draw(painter, at);
    if (clipped)
        painter->restore();
    else
        painter->setPen(pen);
}

void GridCellDelegate::keepFor(const QStyleOptionViewItem& option) const
{
    if (option.font == m_font && option.direction == m_direction && option.displayAlignment == m_alignment
        && option.textElideMode == m_elideMode)
        return;
    m_recent.clear();
    m_older.clear();
    m_font = option.font;
    m_direction = option.direction;
    m_alignment = option.displayAlignment;
    m_elideMode = option.textElideMode;
}

const GridCellDelegate::Shown& GridCellDelegate::shown(const QStyleOptionViewItem& option, const QRect& textRect) const
{
    Key key{option.text, textRect.width(), textRect.height()};
    if (const auto kept = m_recent.find(key); kept != m_recent.end())
        return kept->second;
    if (m_recent.size() >= kKeptLayouts) {
        m_older = std::exchange(m_recent, {});
        m_recent.reserve(kKeptLayouts);
    }
    if (auto older = m_older.extract(key))
        return m_recent.insert(std::move(older)).position->second;
    return m_recent.emplace(std::move(key), layOut(option, textRect)).first->second;
}

GridCellDelegate::Shown GridCellDelegate::layOut(const QStyleOptionViewItem& option, const QRect& textRect) const
{
    ++m_laidOut;
    Shown shown;
    const QTextOption textOption = textOptionOf(option);
    auto layout = std::make_unique<QTextLayout>(option.text, option.font);
    layout->setTextOption(textOption);
    layOutLines(*layout, textRect.width());
    // Several lines are elided line by line: left to the style.
    if (layout->lineCount() != 1)
        return shown;
    // The text is placed by the height of the whole text, also when it is cut.
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
                                             layout->boundingRect().size().toSize(), textRect);
    shown.offset = QPointF(0, placed.top() - textRect.top());
    const QTextLine line = layout->lineAt(0);
    if (line.naturalTextWidth() > textRect.width()) {
        const QString whole = option.text.mid(line.textStart(), line.textLength());
        if (whole.contains(QChar(kVariantSeparator)))
            return shown;
        const QString cut = QFontMetrics(option.font).elidedText(whole, option.textElideMode, textRect.width());
        layout = std::make_unique<QTextLayout>(cut, option.font);
        layout->setTextOption(textOption);
        layOutLines(*layout, textRect.width());
    }
    // Where the glyphs' own pixels lie, a pixel more for their smoothed edges.
    QRectF ink;
    for (const QGlyphRun& run : layout->glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            ink |= font.boundingRect(glyphs[i]).translated(positions[i]);
    }
    shown.ink = ink.toAlignedRect().adjusted(-1, -1, 1, 1);
    shown.layout = std::move(layout);
    return shown;
}
