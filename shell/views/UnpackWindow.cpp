/*
 * Shows a caption and a progress bar in a window that appears from its own constructor. It is
 * repainted by running pending events at each step, so the caller can work on the same thread
 * without returning to the event loop.
 */
#include "shell/views/UnpackWindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kMarginPx = 12;
constexpr int kExtraWidthPx = 32;  // 480 twips
}  // namespace

UnpackWindow::UnpackWindow(const QString& caption)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmUnZip"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMarginPx, kMarginPx, kMarginPx, kMarginPx);
    m_label = new QLabel(caption, this);
    QFont font = m_label->font();
    font.setPointSize(10);
    font.setBold(false);
    m_label->setFont(font);
    layout->addWidget(m_label);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    layout->addWidget(m_progress);

    // A label 200 px wide gives a window of 232 and a bar of 208, which leaves the 12 px margins
    // free.
    const int width = m_label->sizeHint().width() + kExtraWidthPx;
    setFixedWidth(width);
    m_progress->setFixedWidth(width - 2 * kMarginPx);
    adjustSize();
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    QApplication::processEvents();
}

void UnpackWindow::setProgress(int percent)
{
    m_progress->setValue(percent);
    // User input stays queued, so a click can't start other work in the middle of the unpacking.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
