#pragma once

#include <QString>

struct LinkPort;

// Where the receive pipeline of the mirror port hands what it verified: the
// mirror port carries mirror messages only, never reports.
class MirrorConsumer {
public:
    virtual ~MirrorConsumer() = default;

    // The message text without checksum part.
    virtual void handleMirrorMessage(const QString& text) = 0;
    // The peer sent too many bytes that hold no valid frame; its connection
    // is to be closed. The pipeline has logged why.
    virtual void closeLinkConnection(LinkPort& port) { Q_UNUSED(port); }
};
