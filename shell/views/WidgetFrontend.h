#pragma once

#include "shell/Frontend.h"

#include <QList>
#include <QPointer>

class QMessageBox;

// Front end with real windows: message boxes that can close by themselves,
// and the input box.
class WidgetFrontend final : public Frontend {
public:
    WidgetFrontend() = default;
    WidgetFrontend(const WidgetFrontend&) = delete;
    WidgetFrontend& operator=(const WidgetFrontend&) = delete;
    ~WidgetFrontend() override;

    MessageAnswer showMessage(const QString& text, MessageStyle style, const QString& title, int seconds,
                              Language footerLanguage) override;
    QString askText(const QString& prompt, const QString& title, const QString& defaultText) override;
    // A box without a modal wait; it closes itself when OK is pressed.
    void showNotice(const QString& text, MessageStyle style, const QString& title) override;
    void beep() override;

    // The notices still open (tests).
    int openNotices() const;

private:
    QList<QPointer<QMessageBox>> m_notices;
};
