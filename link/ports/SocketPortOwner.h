#pragma once

#include <QByteArray>
#include <QString>

// The owner of a SocketPort: every notification of the port goes
// here, with the port's name (not its fullName) and index. Data is one byte
// per character of the link.
class SocketPortOwner {
public:
    virtual ~SocketPortOwner() = default;

    virtual void accepted(const QString& portName, int index) = 0;
    virtual void connected(const QString& portName, int index, const QString& address, qint32 port) = 0;
    virtual void disconnected(const QString& portName, int index, const QString& address, qint32 port) = 0;
    virtual void dataReceived(const QString& portName, int index, const QByteArray& data,
                              const QString& address, qint32 port) = 0;
    // errorCode is 0 for failures of the port's own operations.
    virtual void error(const QString& portName, int index, qint32 errorCode, const QString& errorText) = 0;
    // The owner sets accept to take the connection on this port.
    virtual void incomingConnection(const QString& portName, int index, const QString& address, qint32 port,
                                    qint32 reference, bool& accept) = 0;
    virtual void sendComplete(const QString& portName, int index) = 0;
};
