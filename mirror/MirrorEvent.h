#pragma once

#include <QString>
#include <QtGlobal>

// One input of the mirror link's state machine: a tick of its timer, or
// what happened on its port TaluMirror.
struct MirrorEvent {
    enum class Kind { Tick, Connected, Disconnected, Failed, ConnectionOffered, SendComplete, Message };

    Kind kind = Kind::Tick;
    // Connected, Disconnected, ConnectionOffered: the peer's end.
    QString address;
    qint32 port = 0;
    // Failed: the socket's error code and text.
    qint32 errorCode = 0;
    // Failed: the error text; Message: the verified message without its checksum part.
    QString text;
    // ConnectionOffered: set to true to take the peer.
    bool* accept = nullptr;

    static MirrorEvent tick() { return {}; }
    static MirrorEvent connected(const QString& address, qint32 port)
    {
        return {.kind = Kind::Connected, .address = address, .port = port};
    }
    static MirrorEvent disconnected(const QString& address, qint32 port)
    {
        return {.kind = Kind::Disconnected, .address = address, .port = port};
    }
    static MirrorEvent failed(qint32 errorCode, const QString& errorText)
    {
        return {.kind = Kind::Failed, .errorCode = errorCode, .text = errorText};
    }
    static MirrorEvent connectionOffered(const QString& address, qint32 port, bool* accept)
    {
        return {.kind = Kind::ConnectionOffered, .address = address, .port = port, .accept = accept};
    }
    static MirrorEvent sendComplete() { return {.kind = Kind::SendComplete}; }
    static MirrorEvent message(const QString& text) { return {.kind = Kind::Message, .text = text}; }
};
