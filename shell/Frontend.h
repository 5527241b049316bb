#pragma once

#include "shell/Language.h"

#include <QString>

// The icon and buttons of a message box, numbered as the platform's message
// box styles. One icon combines with the buttons and the default button:
// MessageStyle::Question | MessageStyle::YesNo.
enum class MessageStyle : int {
    Ok = 0,
    YesNo = 4,
    Critical = 16,
    Question = 32,
    Warning = 48,
    Information = 64,
    DefaultButton2 = 256,  // No instead of Yes is the default of a YesNo box
};

constexpr MessageStyle operator|(MessageStyle a, MessageStyle b)
{
    return static_cast<MessageStyle>(static_cast<int>(a) | static_cast<int>(b));
}

// The icon part of a style: Critical, Question, Warning, Information, or Ok for none.
constexpr MessageStyle messageIcon(MessageStyle style)
{
    return static_cast<MessageStyle>(static_cast<int>(style) & 0x70);
}

constexpr bool asksYesNo(MessageStyle style)
{
    return (static_cast<int>(style) & 7) == static_cast<int>(MessageStyle::YesNo);
}

constexpr bool defaultsToNo(MessageStyle style)
{
    return (static_cast<int>(style) & static_cast<int>(MessageStyle::DefaultButton2)) != 0;
}

// The button that closed a message box, numbered as the platform's answers.
enum class MessageAnswer : int { Ok = 1, Yes = 6, No = 7 };

// The one way the core reaches the user. The widget front end shows real
// windows; the headless one logs, prints to standard error and answers with
// the default.
class Frontend {
public:
    virtual ~Frontend() = default;

    // A modal box; with seconds > 0 it closes by itself after that time and
    // then answers as if nobody had pressed anything (OK, or No for a question).
    virtual MessageAnswer showMessage(const QString& text, MessageStyle style, const QString& title, int seconds,
                                      Language footerLanguage) = 0;

    // A message that does not wait for the user: a problem met while a report
    // or a tick is handled must not hold the event loop in a modal box (the
    // sockets are not read meanwhile). Without a window it is the same as a
    // message with OK.
    virtual void showNotice(const QString& text, MessageStyle style, const QString& title)
    {
        showMessage(text, style, title, 0, currentLanguage());
    }

    // One line of text; Cancel gives an empty text, as the input box does.
    // A front end that cannot ask answers as Cancel.
    virtual QString askText(const QString& prompt, const QString& title, const QString& defaultText)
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
