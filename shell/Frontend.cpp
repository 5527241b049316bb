#include "shell/Frontend.h"

QString autoCloseFooter(Language language, int remainingSeconds)
{
    QString footer = language == Language::German
                         ? QStringLiteral("Dieses Fenster wird automatisch in #sec# Sekunden geschlossen.")
                         : QStringLiteral("This window will be closed automatically in #sec# seconds.");
    return footer.replace(QStringLiteral("#sec#"), QString::number(remainingSeconds));
}
