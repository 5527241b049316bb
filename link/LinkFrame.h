#pragma once

#include "link/LinkPort.h"

#include <QByteArray>
#include <QByteArrayView>

#include <limits>

// The link frame before encryption: message, " $", eight uppercase hex digits
// of linkCrc32(message, seed), NUL, then 0..15 random bytes up to a multiple
// of 16. Pure functions over bytes; the pipeline adds cipher, logs and dispatch.

QByteArray buildLinkFrame(QByteArrayView message, quint32 seed);

struct LinkFrameCheck {
    enum class Status { Ok, ChecksumMissing, ChecksumWrong };
    Status status = Status::ChecksumMissing;
    QByteArray message;   // text before the first " $"
    QByteArray received;  // up to 8 characters after " $"
    QByteArray expected;  // hex32Text of the computed checksum, width 8
};

// Splits a decrypted frame at its first " $" and compares the checksum
// (exactly, case-sensitive).
LinkFrameCheck checkLinkFrame(QByteArrayView plain, quint32 seed);

// The same check with views into plain instead of copies, for the receive
// path; the views are valid as long as plain's bytes are.
struct LinkFrameSpan {
    LinkFrameCheck::Status status = LinkFrameCheck::Status::ChecksumMissing;
    QByteArrayView message;
    QByteArrayView received;
    char expected[8] = {};

    QByteArrayView expectedText() const { return QByteArrayView(expected, sizeof expected); }
};
LinkFrameSpan checkLinkFrameSpan(QByteArrayView plain, quint32 seed);

// Where the first frame of a decrypted TCP stream ends. Frames lie back to
// back on a stream: a frame ends with the 16-byte block that holds its
// " $", the eight checksum digits and the NUL, and the bytes after that block
// start the next frame.
struct LinkStreamCut {
    enum class Status {
        Complete,    // size bytes are a frame whose checksum verifies
        Incomplete,  // the frame's end has not arrived yet
        Bad,         // size bytes hold no frame: a wrong checksum, or maxFrame bytes without an end
    };
    Status status = Status::Incomplete;
    qsizetype size = 0;
};

// plain: the decrypted bytes received so far. A frame longer than maxFrame
// bytes is Bad, so the bytes a peer can make the receiver keep are bounded.
LinkStreamCut cutLinkStream(QByteArrayView plain, quint32 seed, qsizetype maxFrame);

// TAB at position 2 (Mirror) or at positions 9 and 18 (every other kind).
inline bool hasLinkDelimiters(LinkPortKind kind, QByteArrayView text)
{
    if (kind == LinkPortKind::Mirror)
        return text.size() >= 2 && text[1] == '\t';
    return text.size() >= 18 && text[8] == '\t' && text[17] == '\t';
}

// Mirror only: counts consecutive ENQ messages in `counter` and is true from
// the second on; any other message resets the counter. Thins out trace lines.
inline bool isRepeatedEnq(const LinkPort& port, QByteArrayView text, int& counter)
{
    if (port.kind != LinkPortKind::Mirror)
        return false;
    if (!text.isEmpty() && text[0] == '\x05') {
        if (counter < std::numeric_limits<int>::max())
            ++counter;
        return counter > 1;
    }
    counter = 0;
    return false;
}
