#pragma once

#include <QPixmap>
#include <QRect>
#include <QScrollBar>
#include <QStyle>

class QStyleOptionSlider;

// A scroll bar of the grid that keeps its last picture. Each row a search
// shows or hides lays the grid out anew, and that repaints both bars
// although they look the same (at half a million rows one row more does not
// move the slider a pixel); drawn by the style, the two cost more than the
// rows' own repaint. The picture is drawn anew when the bar's look changes,
// and never while the pointer is on it or holds a part of it (hover and
// press show there).
class GridScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit GridScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // How many times the style drew the bar (the rest came from the picture).
    int drawnCount() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QSize size;
        qreal pixelRatio = 1;
        QStyle::State state;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look(const QStyleOptionSlider& option) const;

    QPixmap m_picture;
    Look m_pictured;
    int m_drawn = 0;
};
