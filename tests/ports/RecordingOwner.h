#pragma once

#include "link/ports/SocketPortOwner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Owner of socket ports under test: keeps every notification as one line.
class RecordingOwner final : public SocketPortOwner {
public:
    void accepted(const QString& portName, int index) override
    {
        events << QStringLiteral("Accepted %1%2").arg(portName).arg(index);
    }
    void connected(const QString& portName, int index, const QString& address, qint32 port) override
    {
        events << QStringLiteral("Connected %1%2 %3:%4").arg(portName).arg(index).arg(address).arg(port);
        if (onConnected)
            onConnected();
    }
    void disconnected(const QString& portName, int index, const QString& address, qint32 port) override
    {
        events << QStringLiteral("Disconnected %1%2 %3:%4").arg(portName).arg(index).arg(address).arg(port);
    }
    void dataReceived(const QString& portName, int index, const QByteArray& bytes, const QString& address,
                      qint32 port) override
    {
        events << QStringLiteral("DataReceived %1%2 %3:%4").arg(portName).arg(index).arg(address).arg(port);
        data += bytes;
    }
    void error(const QString& portName, int index, qint32 errorCode, const QString& errorText) override
    {
        events << QStringLiteral("Error %1%2 %3").arg(portName).arg(index).arg(errorCode);
        errors << errorText;
        if (onError)
            onError();
    }
    void incomingConnection(const QString& portName, int index, const QString& address, qint32 port,
                            qint32 reference, bool& accepted) override
    {
        events << QStringLiteral("IncomingConnection %1%2 %3").arg(portName).arg(index).arg(address);
        Q_UNUSED(port);
        lastReference = reference;
        accepted = accept;
    }
    void sendComplete(const QString& portName, int index) override
    {
        events << QStringLiteral("SendComplete %1%2").arg(portName).arg(index);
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
