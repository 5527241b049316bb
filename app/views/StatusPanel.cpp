/*
 * Paints a one-line label whose text is shortened to the room it has. Painting, isElided() and
 * minimumSizeHint() all measure with textArea(). That keeps the tooltip in step with the cut text
 * on screen.
 */
#include "app/views/StatusPanel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {
const QString kEllipsis = QStringLiteral("…");
}

StatusPanel::StatusPanel(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setContentsMargins(4, 0, 4, 0);
    setTextFormat(Qt::PlainText);
}

QRect StatusPanel::textArea() const
{
    // As a framed label places its text: half an "x" in from the frame.
    const int indent = frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return contentsRect().adjusted(indent, 0, -indent, 0);
}

QSize StatusPanel::minimumSizeHint() const
{
    // Room for a few characters and the ellipsis; the rest is the bar's to give.
    const QSize full = QLabel::minimumSizeHint();
    // Frame, margins and indent together: a width of 200 with a text area of 180 gives 20. If
    // "xxx…" takes 30, the hint is at most 50, and a shorter full text keeps its own width.
    const int chrome = width() - textArea().width();
    const int least = chrome + fontMetrics().horizontalAdvance(QStringLiteral("xxx") + kEllipsis);
    return {qMin(full.width(), least), full.height()};
}

bool StatusPanel::isElided() const { return fontMetrics().horizontalAdvance(text()) > textArea().width(); }

void StatusPanel::paintEvent(QPaintEvent* event)
{
    // Skips QLabel's painting, which would draw the uncut text as well.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = textArea();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

bool StatusPanel::event(QEvent* event)
{
    // A tooltip set explicitly goes to QLabel instead.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isElided())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}
