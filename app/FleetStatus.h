#pragma once

#include <QString>

// The fleet and the link at a glance, as the status bar, the tray and the
// metrics endpoint show them. Made on demand (at most once a second).
struct FleetStatus {
    int devices = 0;
    int overdue = 0;
    int reportsLastMinute = 0;
    qint64 reportsTotal = 0;

    qint32 port = 0;
    QString localAddress;
    bool udpBound = false;
    // Datagrams the kernel dropped at the UDP port since it was bound; -1 unknown.
    qint64 udpDrops = -1;
    bool tcpListening = false;

    int rejectedLastMinute = 0;
    qint64 rejectedTotal = 0;
    QString lastRejectSender;
    QString lastRejectReason;  // in the current language

    QString mirror;  // the mirror panel's text; empty while unused
};

// "39 devices · 2 overdue · 120 reports/min", in the current language.
QString fleetText(const FleetStatus& status);
// Where the ports listen (or that they are retried) and the frames rejected
// in the last minute with the last sender and reason.
QString linkText(const FleetStatus& status);
