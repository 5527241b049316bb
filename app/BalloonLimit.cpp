#include "app/BalloonLimit.h"

#include "shell/Clock.h"
#include "shell/Language.h"

std::optional<QString> BalloonLimit::offer(const QString& updateText)
{
    if (!gapOver()) {
        ++m_held;
        return std::nullopt;
    }
    const int more = m_held;
    return shown(updateText, more);
}

std::optional<QString> BalloonLimit::takeDue(const QString& latestText)
{
    if (m_held == 0 || !gapOver())
        return std::nullopt;
    // The latest held update is the balloon's own line.
    return shown(latestText, m_held - 1);
}

bool BalloonLimit::gapOver() const
{
    // Monotonic: setting the wall clock neither silences nor floods the tray.
    return !m_lastShownMs || m_clock.monotonicMsecs() - *m_lastShownMs >= GapMs;
}

QString BalloonLimit::shown(const QString& text, int more)
{
    m_held = 0;
    m_lastShownMs = m_clock.monotonicMsecs();
    if (more <= 0)
        return text;
    const QString summary =
        more == 1 ? translated(QStringLiteral("und 1 weitere Meldung seit der letzten Anzeige"),
                               QStringLiteral("and 1 more report since the last one shown"))
                  : translated(QStringLiteral("und %1 weitere Meldungen seit der letzten Anzeige"),
                               QStringLiteral("and %1 more reports since the last one shown"))
                        .arg(more);
    return text + QLatin1Char('\n') + summary;
}
