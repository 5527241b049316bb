#pragma once

#include "shell/Frontend.h"

#include <QList>
#include <QStringList>

// Front end without a display: every message goes to standard error and the
// main log, and the box answers with what a self-closing box would answer.
class HeadlessFrontend final : public Frontend {
public:
    MessageAnswer showMessage(const QString& text, MessageStyle style, const QString& title, int seconds,
                              Language footerLanguage) override;
    // Nobody can type: the box answers as Cancel does, unless a test queued a text.
    QString askText(const QString& prompt, const QString& title, const QString& defaultText) override;
    void errorReported(const QString& text) override;

    // Tests queue the answers of the next boxes.
    void queueAnswer(MessageAnswer answer) { m_answers.append(answer); }
    void queueInput(const QString& text) { m_inputs.append(text); }
    QString lastPrompt() const { return m_lastPrompt; }
    int messageCount() const { return m_count; }
    QString lastText() const { return m_lastText; }
    QString lastTitle() const { return m_lastTitle; }
    MessageStyle lastStyle() const { return m_lastStyle; }

    static MessageAnswer defaultAnswer(MessageStyle style);

    // Where the messages go into the main log. The log puts its writer here
    // when it is configured (it shows its own lines as messages, so it sits
    // above the front ends); without one a message goes to standard error only.
    using MainLogWriter = void (*)(const QString& line);
    static void setMainLogWriter(MainLogWriter writer);

private:
    static inline MainLogWriter s_mainLogWriter = nullptr;

    QList<MessageAnswer> m_answers;
    QStringList m_inputs;
    QString m_lastPrompt;
    int m_count = 0;
    QString m_lastText;
    QString m_lastTitle;
    MessageStyle m_lastStyle = MessageStyle::Ok;
    bool m_inside = false;
};
