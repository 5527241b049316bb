/*
 * Shows messages, text prompts and notices as Qt dialogs over the active window. Messages and
 * prompts block in a nested event loop until they are answered, while notices stay open on their
 * own and delete themselves when closed. The list of notices therefore holds guarded pointers,
 * which turn null once a box is gone.
 */
#include "shell/views/WidgetFrontend.h"

#include "shell/HeadlessFrontend.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

namespace {
QMessageBox::Icon boxIcon(MessageStyle style)
{
    switch (messageIcon(style)) {
    case MessageStyle::Critical: return QMessageBox::Critical;
    case MessageStyle::Question: return QMessageBox::Question;
    case MessageStyle::Warning: return QMessageBox::Warning;
    case MessageStyle::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}
}  // namespace

WidgetFrontend::~WidgetFrontend()
{
    // A box that already deleted itself has left a null pointer here, and deleting null does
    // nothing.
    for (const QPointer<QMessageBox>& notice : m_notices)
        delete notice.data();
}

MessageAnswer WidgetFrontend::showMessage(const QString& text, MessageStyle style, const QString& title, int seconds,
                                          Language footerLanguage)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(boxIcon(style));
    const bool yesNo = asksYesNo(style);
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultsToNo(style) ? QMessageBox::No : QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }

    bool closedByItself = false;
    QTimer countdown;
    int remaining = seconds;
    if (seconds > 0) {
        box.setInformativeText(autoCloseFooter(footerLanguage, remaining));
        countdown.setInterval(1000);
        // With seconds = 3 the footer starts at 3, then shows 2 and 1, and the third tick closes
        // the box. Capturing locals by reference works because exec() returns before they go out
        // of scope.
        QObject::connect(&countdown, &QTimer::timeout, &box, [&]() {
            if (--remaining <= 0) {
                closedByItself = true;
                box.done(0);
                return;
            }
            box.setInformativeText(autoCloseFooter(footerLanguage, remaining));
        });
        countdown.start();
    }
    box.raise();
    box.activateWindow();
    const int pressed = box.exec();
    // Tested first: done(0) is not the Yes value, so a timed-out yes/no box would otherwise count
    // as No whatever its default is.
    if (closedByItself)
        return HeadlessFrontend::defaultAnswer(style);
    if (yesNo)
        return pressed == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    return MessageAnswer::Ok;
}

QString WidgetFrontend::askText(const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Normal,
                                               defaultText, &ok);
    // Cancel gives a null string, not defaultText.
    return ok ? text : QString();
}

void WidgetFrontend::showNotice(const QString& text, MessageStyle style, const QString& title)
{
    m_notices.removeAll(QPointer<QMessageBox>());
    auto* box = new QMessageBox(boxIcon(style), title, text, QMessageBox::Ok, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    m_notices.append(box);
    box->show();
}

int WidgetFrontend::openNotices() const
{
    int open = 0;
    // A closed box is deleted later by the event loop, so it can still be non-null here while no
    // longer visible.
    for (const QPointer<QMessageBox>& notice : m_notices)
        open += notice && notice->isVisible() ? 1 : 0;
    return open;
}

void WidgetFrontend::beep() { QApplication::beep(); }
