#pragma once

#include "link/LinkCipher.h"

#include <QByteArray>
#include <QString>

// Both ends of one link frame for a peer of the link (a device, a service
// tool, a load test): message to encrypted frame and back, with a cipher of
// its own keyed from a phrase. Uses the link's frame and key derivation.
class LinkFrameCodec {
public:
    enum class Status { Ok, Incomplete, Bad };
    static constexpr qsizetype MaxFrameBytes = 4 * 1024 * 1024;

    // Makes seed the link seed of the process (the key derivation reads it).
    LinkFrameCodec(const QByteArray& phrase, quint32 seed);

    QByteArray encode(const QString& message);

    // Decodes a frame that may still be arriving: Incomplete until the bytes
    // hold a frame with a valid checksum. *message gets the message text.
    Status decode(const QByteArray& bytes, QString* message);

    // Takes the first frame off the front of a TCP stream, where frames lie
    // back to back: Ok removes it and sets *message, Incomplete leaves the
    // stream as it is, Bad removes the bytes that held no frame.
    Status takeFrame(QByteArray& stream, QString* message);

private:
    LinkCipher m_cipher;
    quint32 m_seed;
};
