#include "shell/views/WidgetFrontend.h"

#include "shell/HeadlessFrontend.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

int WidgetFrontend::showMessage(const QString& text, int style, const QString& title, int seconds,
                                Language footerLanguage)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (style & 0x70) {
    case MsgBox::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgBox::Question: box.setIcon(QMessageBox::Question); break;
    case MsgBox::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgBox::Information: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    const bool yesNo = (style & 7) == MsgBox::YesNo;
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton((style & MsgBox::DefaultButton2) != 0 ? QMessageBox::No : QMessageBox::Yes);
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
        return pressed == QMessageBox::Yes ? MsgBox::ResultYes : MsgBox::ResultNo;
    return MsgBox::ResultOk;
}

QString WidgetFrontend::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Normal,
                                               defaultText, &ok);
    return ok ? text : QString();
}

void WidgetFrontend::beep() { QApplication::beep(); }
