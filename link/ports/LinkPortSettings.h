#pragma once

#include <QString>
#include <QtGlobal>

// Endpoints of the seven link ports, read once at start-up from the
// sections "Network" and "MirrorServer".
struct LinkPortSettings {
    qint32 port = 0;          // TaluUdp and the three TCP ports; 0 picks a free number for both
    qint32 answerPort = 0;    // TaluAnswer
    qint32 callBackPort = 0;  // TaluCallBack
    QString localIPAddress = QStringLiteral("127.0.0.1");

    QString mirrorLocalIPAddress = QStringLiteral("127.0.0.1");
    qint32 mirrorLocalPort = 0;
    QString mirrorRemoteAddress = QStringLiteral("127.0.0.1");
    qint32 mirrorRemotePort = 0;

    // Where the TCP ports listen: empty means on all IPv4 addresses.
    QString tcpListenAddress;
    // Receive buffer asked for on TaluUdp, so that a burst of reports waits
    // in the kernel while the event loop is busy. The kernel books about
    // 700 bytes per queued report and grants twice the size asked for: 64 MiB
    // hold a burst of 100 000 reports with room to spare (16 MiB dropped
    // more than half of one).
    int udpReceiveBufferBytes = 64 * 1024 * 1024;

    // The stored settings of this instance, with the defaults 50000, 51000,
    // 52000 and 55000 plus the instance number.
    static LinkPortSettings fromStore(int instanceNumber);
};
