#pragma once

#include "shell/Language.h"

#include <QString>

// Message-box style and result values, numbered as the platform's message box.
namespace MsgBox {
inline constexpr int Ok = 0;
inline constexpr int YesNo = 4;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Warning = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton2 = 256;

inline constexpr int ResultOk = 1;
inline constexpr int ResultYes = 6;
inline constexpr int ResultNo = 7;
}  // namespace MsgBox

// The one way the core reaches the user. The widget front end shows real
// windows; the headless one logs, prints to standard error and answers with
// the default.
class Frontend {
public:
    virtual ~Frontend() = default;

    // A modal box; with seconds > 0 it closes by itself after that time and
    // then answers as if nobody had pressed anything (OK, or No for a question).
    virtual int showMessage(const QString& text, int style, const QString& title, int seconds,
                            Language footerLanguage) = 0;

    // One line of text; Cancel gives an empty text, as the input box does.
    // A front end that cannot ask answers as Cancel.
    virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultText)
    {
        Q_UNUSED(prompt);
        Q_UNUSED(title);
        Q_UNUSED(defaultText);
        return {};
    }

    // Every failure report also reaches the front end; without a window it
    // is the operator's only view of them.
    virtual void errorReported(const QString& text) { Q_UNUSED(text); }

    // The platform's standard beep; nothing audible without a window.
    virtual void beep() {}
};

// Footer of a self-closing box, "#sec#" replaced by the remaining seconds.
QString autoCloseFooter(Language language, int remainingSeconds);
