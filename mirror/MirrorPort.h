#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// What the mirror link does with its socket port TaluMirror, and the port's
// events as signals. MirrorConnection is the real one; the state machine
// tests use a recording stand-in.
class MirrorPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Connects to the configured remote address and port.
    virtual void connectToHost() = 0;
    virtual void listen() = 0;
    // Closes the connection and builds a fresh port from the settings; the
    // old one raises no further events.
    virtual void recreate() = 0;
    // Frames and sends one message text.
    virtual void sendLinkMessage(const QString& text) = 0;
    // Forgets bytes received but not yet taken as a frame.
    virtual void resetReceiveState() = 0;
    virtual void resetEnqCounters() = 0;
    virtual int enqRxCount() const = 0;
    virtual int enqTxCount() const = 0;
    virtual QString remoteHost() const = 0;
    virtual qint32 remotePort() const = 0;

signals:
    void connected(const QString& address, qint32 port);
    void disconnected(const QString& address, qint32 port);
    void failed(qint32 errorCode, const QString& errorText);
    // A peer asks to connect; a handler sets *accept to take it.
    void connectionOffered(const QString& address, qint32 port, bool* accept);
    void sendComplete();
    // A verified message: the text without its checksum part.
    void messageReceived(const QString& text);
};
