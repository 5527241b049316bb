/*
 * Paints a scroll bar from a kept pixmap. paintEvent gathers what the drawing depends on through
 * look() and calls the style only if that differs from the look stored with the picture.
 */
#include "register/views/GridScrollBar.h"

#include <QPainter>
#include <QStyleOptionSlider>

GridScrollBar::GridScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

GridScrollBar::Look GridScrollBar::look(const QStyleOptionSlider& option) const
{
    Look shown;
    shown.size = size();
    shown.pixelRatio = devicePixelRatioF();
    shown.state = option.state;
    shown.direction = option.direction;
    shown.palette = option.palette.cacheKey();
    shown.style = style();
    shown.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Near an end the slider can round to the same pixels as at the end itself, so its rectangle
    // alone would not tell the two apart.
    shown.atMinimum = value() == minimum();
    shown.atMaximum = value() == maximum();
    return shown;
}

void GridScrollBar::paintEvent(QPaintEvent* event)
{
    // Hovered, dragged or held on an arrow or the track: drawn by QScrollBar.
    if (underMouse() || isSliderDown() || repeatAction() != SliderNoAction) {
        // Dropped so that the first paint after the interaction draws anew, even if the look
        // equals m_pictured.
        m_picture = QPixmap();
        ++m_drawn;
        QScrollBar::paintEvent(event);
        return;
    }
    // As QScrollBar paints itself with nothing hovered or pressed.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const Look shown = look(option);
    if (m_picture.isNull() || !(shown == m_pictured)) {
        // In device pixels: 16 x 400 at ratio 1.5 gives 24 x 600, while the style still draws in
        // 16 x 400 coordinates.
        QPixmap picture(size() * shown.pixelRatio);
        picture.setDevicePixelRatio(shown.pixelRatio);
        // A new pixmap's content is undefined, and the style need not cover every pixel.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        m_picture = picture;
        m_pictured = shown;
        ++m_drawn;
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}
