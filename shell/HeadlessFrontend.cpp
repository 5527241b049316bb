#include "shell/HeadlessFrontend.h"

#include "shell/ControlCharNames.h"

#include <cstdio>

MessageAnswer HeadlessFrontend::defaultAnswer(MessageStyle style)
{
    // Nobody is there to answer: a question gets No, as a box that closes by
    // itself does, so nothing is started or changed on an unanswered question.
    return asksYesNo(style) ? MessageAnswer::No : MessageAnswer::Ok;
}

MessageAnswer HeadlessFrontend::showMessage(const QString& text, MessageStyle style, const QString& title, int seconds,
                                            Language footerLanguage)
{
    Q_UNUSED(seconds);
    Q_UNUSED(footerLanguage);
    ++m_count;
    m_lastText = text;
    m_lastTitle = title;
    m_lastStyle = style;

    const MessageAnswer answer = m_answers.isEmpty() ? defaultAnswer(style) : m_answers.takeFirst();

    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    const QByteArray line = (title.isEmpty() ? flat : title + QStringLiteral(": ") + flat).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);

    // Logging a message may itself raise a message (the log folder is not set
    // yet, or cannot be written); that nested one goes to standard error only.
    if (!m_inside && s_mainLogWriter != nullptr) {
        m_inside = true;
        s_mainLogWriter(QStringLiteral("Meldung ") + title + QStringLiteral(": ") + text);
        m_inside = false;
    }
    return answer;
}

void HeadlessFrontend::setMainLogWriter(MainLogWriter writer) { s_mainLogWriter = writer; }

QString HeadlessFrontend::askText(const QString& prompt, const QString& title, const QString& defaultText)
{
    Q_UNUSED(defaultText);
    m_lastPrompt = prompt;
    m_lastTitle = title;
    return m_inputs.isEmpty() ? QString() : m_inputs.takeFirst();
}

void HeadlessFrontend::errorReported(const QString& text)
{
    std::fprintf(stderr, "%s\n", controlCharNames(text).toUtf8().constData());
    std::fflush(stderr);
}
