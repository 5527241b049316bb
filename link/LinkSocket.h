#pragma once

#include "shell/Result.h"

#include <QByteArray>
#include <QString>

// What the link needs of a port's socket to send a frame. The socket port
// implements it; tests use a recording stand-in.
class LinkSocket {
public:
    virtual ~LinkSocket() = default;

    // Hands the bytes to the network for the socket's current remote endpoint
    // (one datagram on UDP); on failure returns why.
    virtual Status sendLinkBytes(const QByteArray& bytes) = 0;

    // The socket's current remote endpoint, for trace lines.
    virtual QString linkRemoteAddress() const = 0;
    virtual qint32 linkRemotePort() const = 0;
};
