#include "shell/views/DialogWait.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace {

// Ends the wait when the dialog is hidden (closed without being deleted).
class HideWatcher final : public QObject {
public:
    HideWatcher(QWidget* dialog, QEventLoop& loop) : m_loop(loop) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

}  // namespace

void showAndWaitUntilClosed(QWidget* dialog)
{
    QPointer<QWidget> guard(dialog);
    if (guard.isNull())
        return;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    if (!dialog->isVisible())
        return;
    QEventLoop loop;
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    HideWatcher watcher(dialog, loop);
    loop.exec();
    if (!guard.isNull())
        guard->removeEventFilter(&watcher);
}
