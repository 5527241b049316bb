#include "shell/views/WidgetFrontend.h"

#include "shell/HeadlessFrontend.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

MessageAnswer WidgetFrontend::showMessage(const QString& text, MessageStyle style, const QString& title, int seconds,
                                          Language footerLanguage)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (messageIcon(style)) {
    case MessageStyle::Critical: box.setIcon(QMessageBox::Critical); break;
    case MessageStyle::Question: box.setIcon(QMessageBox::Question); break;
    case MessageStyle::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageStyle::Information: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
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
    return ok ? text : QString();
}

void WidgetFrontend::beep() { QApplication::beep(); }
