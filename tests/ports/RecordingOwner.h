/*
 * Turns each socket notification into one text line, so that tests can compare order, count and
 * content as strings. Payload bytes and error texts are also collected apart from the lines, and
 * two optional callbacks let a test act from inside a notification. The accept flag must be set
 * before a connection request arrives, since it is the answer given to the port.
 */
#pragma once

#include "link/ports/IfcCommonWinSock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Owner of socket ports under test: keeps every notification as one line.
class RecordingOwner final : public IfcCommonWinSock {
public:
    void Accepted(const QString& strName, int intIndex) override
    {
        events << QStringLiteral("Accepted %1%2").arg(strName).arg(intIndex);
    }
    void Connected(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort) override
    {
        // Name and index are joined without a space, so index -1 gives "TaluUdp-1". The line is
        // stored before the callback runs, so the callback already finds it.
        events << QStringLiteral("Connected %1%2 %3:%4").arg(strName).arg(intIndex).arg(strIPAds).arg(lngIPPort);
        if (onConnected)
            onConnected();
    }
    void Disconnected(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort) override
    {
        events << QStringLiteral("Disconnected %1%2 %3:%4").arg(strName).arg(intIndex).arg(strIPAds).arg(lngIPPort);
    }
    void DataReceived(const QString& strName, int intIndex, const QByteArray& strData, const QString& strIPAds,
                      qint32 lngIPPort) override
    {
        events << QStringLiteral("DataReceived %1%2 %3:%4").arg(strName).arg(intIndex).arg(strIPAds).arg(lngIPPort);
        // Payloads of all notifications are joined, which loses their boundaries. Count the
        // DataReceived lines to check those.
        data += strData;
    }
    void Error(const QString& strName, int intIndex, qint32 lngError, const QString& strErrorMsg) override
    {
        events << QStringLiteral("Error %1%2 %3").arg(strName).arg(intIndex).arg(lngError);
        errors << strErrorMsg;
        if (onError)
            onError();
    }
    void IncomingConnection(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort,
                            qint32 lngReference, bool& blnAccept) override
    {
        events << QStringLiteral("IncomingConnection %1%2 %3").arg(strName).arg(intIndex).arg(strIPAds);
        Q_UNUSED(lngIPPort);
        lastReference = lngReference;
        // The reference parameter carries the decision back to the port.
        blnAccept = accept;
    }
    void SendComplete(const QString& strName, int intIndex) override
    {
        events << QStringLiteral("SendComplete %1%2").arg(strName).arg(intIndex);
    }

    // Matches only at the start of a line, so "Connected" does not count "Disconnected" lines. A
    // prefix ending in a digit also matches longer numbers: "Connected TaluTcp1" would count
    // TaluTcp12.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : events)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

    QStringList events;
    QStringList errors;
    QByteArray data;
    bool accept = true;
    qint32 lastReference = 0;
    std::function<void()> onConnected;
    std::function<void()> onError;
};
