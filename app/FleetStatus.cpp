#include "app/FleetStatus.h"

#include "shell/Language.h"

namespace {
const QString kDot = QStringLiteral(" · ");
}

QString fleetText(const FleetStatus& status)
{
    const QString devices = status.devices == 1 ? translated(QStringLiteral("1 Gerät"), QStringLiteral("1 device"))
                                                : translated(QStringLiteral("%1 Geräte"), QStringLiteral("%1 devices"))
                                                      .arg(status.devices);
    const QString reports = status.reportsLastMinute == 1
                                ? translated(QStringLiteral("1 Meldung/min"), QStringLiteral("1 report/min"))
                                : translated(QStringLiteral("%1 Meldungen/min"), QStringLiteral("%1 reports/min"))
                                      .arg(status.reportsLastMinute);
    return devices + kDot + translated(QStringLiteral("%1 überfällig"), QStringLiteral("%1 overdue")).arg(status.overdue)
           + kDot + reports;
}

QString linkText(const FleetStatus& status)
{
    const QString endpoint = status.localAddress + QLatin1Char(':') + QString::number(status.port);
    QString text;
    if (status.udpBound && status.tcpListening) {
        text = QStringLiteral("UDP/TCP ") + endpoint;  // both on the one port, as usual
    } else {
        text = status.udpBound ? QStringLiteral("UDP ") + endpoint
                               : translated(QStringLiteral("UDP %1 nicht gebunden, neuer Versuch läuft"),
                                            QStringLiteral("UDP %1 not bound, retrying"))
                                     .arg(endpoint);
        text += kDot;
        text += status.tcpListening ? QStringLiteral("TCP ") + endpoint
                                    : translated(QStringLiteral("TCP %1 lauscht nicht, neuer Versuch läuft"),
                                                 QStringLiteral("TCP %1 not listening, retrying"))
                                          .arg(endpoint);
    }
    text += kDot + translated(QStringLiteral("%1 abgewiesen/min"), QStringLiteral("%1 rejected/min")).arg(status.rejectedLastMinute);
    if (status.rejectedLastMinute > 0 && !status.lastRejectSender.isEmpty())
        text += QStringLiteral(" (") + status.lastRejectSender + QStringLiteral(": ") + status.lastRejectReason
                + QLatin1Char(')');
    return text;
}
