#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class LinkSocket;

// What a socket port of the device link is for. The numbers are part of the
// settings and logs of older installations, so they are fixed.
enum class LinkPortKind : qint32 {
    Udp = 0,
    Tcp = 1,
    CallBack = 2,
    Answer = 3,
    Mirror = 4,
};

// One socket port of the link: TaluUdp, TaluTcp0..2, TaluAnswer, TaluCallBack,
// TaluMirror. The receive pipeline updates the buffers in place.
struct LinkPort {
    qint16 index = 0;                       // number within its group (TCP ports 0..2)
    LinkPortKind kind = LinkPortKind::Udp;
    LinkSocket* socket = nullptr;           // not owned: the link ports keep the socket alive
    qint64 disconnectDeadline = 0;          // monotonic seconds; 0 when no close is pending
    QString remoteAddress;                  // connected peer, call-back or answer target
    QString prefix;                         // trace line prefix, ends in a blank ("[U] ")
    QByteArray receiveBuffer;               // received bytes not yet handed on

    // TCP ports: the stream of the current connection. plainBuffer holds the
    // whole blocks at the front of receiveBuffer, decrypted; undecodableBytes
    // counts the bytes that held no valid frame.
    QByteArray plainBuffer;
    qsizetype undecodableBytes = 0;
    // Changes whenever the received data is given up (a connection ended).
    quint64 receiveGeneration = 0;

    // UDP only: partial frames per sender ("address:port"), so a stray short
    // datagram from one sender is never glued in front of another's report.
    QHash<QString, QByteArray> senderBuffers;

    // Gives up everything received, as when the connection ends.
    void clearReceived()
    {
        receiveBuffer.clear();
        plainBuffer.clear();
        undecodableBytes = 0;
        senderBuffers.clear();
        ++receiveGeneration;
    }
};
