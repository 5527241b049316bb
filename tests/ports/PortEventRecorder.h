#pragma once

#include "link/ports/SocketPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The handlers of socket ports under test: keeps every signal as one line
// ("Connected TaluTcp1 127.0.0.1:4000": the port's name and index).
class PortEventRecorder final : public QObject {
public:
    void watch(SocketPort& port)
    {
        const QString id = port.name() + QString::number(port.index());
        connect(&port, &SocketPort::accepted, this, [this, id] { events << QStringLiteral("Accepted ") + id; });
        connect(&port, &SocketPort::connected, this, [this, id](const QString& address, qint32 remotePort) {
            events << QStringLiteral("Connected %1 %2:%3").arg(id, address).arg(remotePort);
            if (onConnected)
                onConnected();
        });
        connect(&port, &SocketPort::disconnected, this, [this, id](const QString& address, qint32 remotePort) {
            events << QStringLiteral("Disconnected %1 %2:%3").arg(id, address).arg(remotePort);
        });
        connect(&port, &SocketPort::dataReceived, this,
                [this, id](const QByteArray& bytes, const QString& address, qint32 remotePort) {
                    events << QStringLiteral("DataReceived %1 %2:%3").arg(id, address).arg(remotePort);
                    data += bytes;
                });
        connect(&port, &SocketPort::errorOccurred, this, [this, id](qint32 errorCode, const QString& errorText) {
            events << QStringLiteral("Error %1 %2").arg(id).arg(errorCode);
            errors << errorText;
            if (onError)
                onError();
        });
        connect(&port, &SocketPort::incomingConnection, this,
                [this, id](const QString& address, qint32, qint32 reference, bool* accepted) {
                    events << QStringLiteral("IncomingConnection %1 %2").arg(id, address);
                    lastReference = reference;
                    *accepted = accept;
                });
        connect(&port, &SocketPort::sendComplete, this, [this, id] { events << QStringLiteral("SendComplete ") + id; });
    }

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
