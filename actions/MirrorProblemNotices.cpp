/*
 * Turns events of the mirror link into push messages sent through PushNotifier, with
 * m_problemNotified tying them together: a reported loss sets it, the next connect clears it. The
 * switch is read from the notifier at the event, so a change in the dialog counts from the next
 * one. The program start and end texts are built here too, but only returned, not sent.
 */
#include "actions/MirrorProblemNotices.h"

#include "actions/PushNotifier.h"
#include "shell/Language.h"

namespace {

QString disconnectedText()
{
    return Tr(QStringLiteral("Verbindung zum Spiegelserver abgebaut"), QStringLiteral("Link to MirrorServer disconnected"));
}

QString programText(const QString& event, const QString& computerName, const QString& publicAddress)
{
    return QStringLiteral("TALU ") + event + QStringLiteral(" (") + computerName + QStringLiteral(" / ")
           + publicAddress + QLatin1Char(')');
}

}  // namespace

// Does not look at the flag, so a close that follows a reported socket error still gives its own
// message.
void MirrorProblemNotices::mirrorDisconnected()
{
    if (!m_notifier.settings().NotifyOnMirrorServerProblems)
        return;
    m_notifier.Notify(disconnectedText(), 0);
    m_problemNotified = true;
}

void MirrorProblemNotices::mirrorSocketError(const QString& errorText)
{
    if (!m_notifier.settings().NotifyOnMirrorServerProblems || m_problemNotified)
        return;
    m_problemNotified = true;
    m_notifier.Notify(disconnectedText() + QStringLiteral(" - ") + errorText, 0);
}

void MirrorProblemNotices::mirrorConnected()
{
    // Tests the flag and not the switch: a loss that was announced gets its all-clear even when
    // the switch has been turned off since.
    if (!m_problemNotified)
        return;
    m_problemNotified = false;
    m_notifier.Notify(Tr(QStringLiteral("Verbindung zum Spiegelserver wieder hergestellt"),
                         QStringLiteral("Connection to MirrorServer re-established")),
                      0);
}

QString ProgramStartText(const QString& computerName, const QString& publicAddress)
{
    return programText(Tr(QStringLiteral("gestartet"), QStringLiteral("started")), computerName, publicAddress);
}

QString ProgramTerminationText(const QString& computerName, const QString& publicAddress)
{
    return programText(Tr(QStringLiteral("wird bendet"), QStringLiteral("terminated")), computerName, publicAddress);
}
