#pragma once

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <memory>
#include <unordered_map>

class QTextLayout;

// Draws the grid's cells as QStyledItemDelegate does, with each text's
// layout kept. Shaping, measuring and eliding the texts cost most of a
// repaint, and a busy tick repaints every visible cell although most texts
// stay (they move a few rows down, and many columns repeat from row to
// row). The style still draws the cell's panel; the text is drawn from the
// kept layout exactly where and how the style would draw it. Cells the
// style draws in another way (the focus frame, an icon, a check box, wrapped
// or multi-line text, a style other than the one this was checked against)
// are drawn wholly by the style, as before.
class GridCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridCellDelegate(QObject* parent = nullptr);
    ~GridCellDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many texts were laid out; the other cells came from kept layouts.
    int laidOutCount() const { return m_laidOut; }

private:
    struct Key {
        QString text;
        int width = 0;
        int height = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    // A laid-out text and where it starts in its text rectangle; without a
    // layout the style draws the cell.
    struct Shown {
        std::unique_ptr<QTextLayout> layout;
        QPointF offset;
        QRect ink;  // the glyphs' pixels, from where the layout is drawn
    };
    using Layouts = std::unordered_map<Key, Shown, KeyHash>;

    bool drawsText(const QStyleOptionViewItem& option) const;
    const Shown& shown(const QStyleOptionViewItem& option, const QRect& textRect) const;
    Shown layOut(const QStyleOptionViewItem& option, const QRect& textRect) const;
    // The layouts hold for one font, direction, alignment and elision.
    void keepFor(const QStyleOptionViewItem& option) const;

    // Two generations: a layout used again moves to the newer one, and the
    // older is dropped when the newer is full, so the memory stays bounded
    // and the layouts on screen stay.
    mutable Layouts m_recent;
    mutable Layouts m_older;
    mutable QFont m_font;
    mutable Qt::LayoutDirection m_direction = Qt::LeftToRight;
    mutable Qt::Alignment m_alignment;
    mutable Qt::TextElideMode m_elideMode = Qt::ElideRight;
    mutable int m_laidOut = 0;
};
