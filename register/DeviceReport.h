#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// A verified device report as the receive pipeline hands it on: the message
// (TAB-separated fields, one character per link byte), when it arrived (local
// time, from the clock) and who sent it.
struct DeviceReport {
    QString message;
    QDateTime receivedAt;
    QString senderAddress;
    quint16 senderPort = 0;
};

// A device's request (a query for one device's data or for the device list)
// reaches the register like a report, but carries none of the device's data
// after its serial number: it may refresh the contact, never the record.
inline bool isDeviceRequest(QStringView message)
{
    return message.contains(QLatin1StringView("Query"));
}
