#pragma once

#include "shell/Frontend.h"

// Front end with real windows: message boxes that can close by themselves,
// and the input box.
class WidgetFrontend final : public Frontend {
public:
    MessageAnswer showMessage(const QString& text, MessageStyle style, const QString& title, int seconds,
                              Language footerLanguage) override;
    QString askText(const QString& prompt, const QString& title, const QString& defaultText) override;
    void beep() override;
};
