#include "shell/CurrentFrontend.h"

#include "shell/HeadlessFrontend.h"

namespace {
Frontend* g_frontend = nullptr;

HeadlessFrontend& fallbackFrontend()
{
    static HeadlessFrontend frontend;
    return frontend;
}
}  // namespace

Frontend& currentFrontend() { return g_frontend != nullptr ? *g_frontend : fallbackFrontend(); }

void installFrontend(Frontend* frontend) { g_frontend = frontend; }

MessageAnswer showMessage(const QString& text, MessageStyle style, const QString& title, int seconds)
{
    return currentFrontend().showMessage(text, style, title, seconds, currentLanguage());
}

QString askText(const QString& prompt, const QString& title, const QString& defaultText)
{
    return currentFrontend().askText(prompt, title, defaultText);
}
