#include "shell/PortText.h"

bool parsePortText(const QString& text, qint32* port)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int value = digits.toInt();
    if (value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}
