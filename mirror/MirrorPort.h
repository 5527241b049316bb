#pragma once

#include "mirror/MirrorEvent.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

// What the mirror link does with its socket port TaluMirror, and what
// happens on the port as one signal. MirrorConnection is the real one; the state machine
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
    // Connected, disconnected, failed, a peer offered, a send complete or a
    // verified message received. A handler of ConnectionOffered sets *accept.
    void portEvent(const MirrorEvent& event);
};
