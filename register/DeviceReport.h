#pragma once

#include <QDateTime>
#include <QString>

// A verified device report as the receive pipeline hands it on: the message
// (TAB-separated fields, one character per link byte), when it arrived (local
// time, from the clock) and who sent it.
struct DeviceReport {
    QString message;
    QDateTime receivedAt;
    QString senderAddress;
    quint16 senderPort = 0;
};
