/*
 * Keeps the pointer to the active front end and passes message and input boxes on to it. Until one
 * is installed, or after nullptr is installed, calls go to a built-in headless front end, so
 * callers need no null check.
 */
#include "shell/Frontend.h"

#include "shell/HeadlessFrontend.h"

namespace {
// Not owned: install nullptr before the object is destroyed, or later calls reach a dead one.
Frontend* g_frontend = nullptr;

HeadlessFrontend& fallbackFrontend()
{
    // Built on first use, so it does not depend on the order in which globals are initialised.
    static HeadlessFrontend frontend;
    return frontend;
}
}  // namespace

Frontend& CurrentFrontend() { return g_frontend != nullptr ? *g_frontend : fallbackFrontend(); }

void InstallFrontend(Frontend* frontend) { g_frontend = frontend; }

int ShowMessage(const QString& text, int style, const QString& title, int seconds)
{
    return CurrentFrontend().showMessage(text, style, title, seconds, CurrentLanguage());
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    return CurrentFrontend().inputBox(prompt, title, defaultText);
}

QString AutoCloseFooter(Language language, int remainingSeconds)
{
    QString footer = language == Language::German
                         ? QStringLiteral("Dieses Fenster wird automatisch in #sec# Sekunden geschlossen.")
                         : QStringLiteral("This window will be closed automatically in #sec# seconds.");
    return footer.replace(QStringLiteral("#sec#"), QString::number(remainingSeconds));
}
