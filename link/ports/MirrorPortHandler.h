#pragma once

#include "link/ports/SocketPortOwner.h"

#include <QString>

// The mirror link's side of TaluMirror: every event of the mirror socket
// except its data, which goes through the receive pipeline and arrives here
// as verified messages.
class MirrorPortHandler : public SocketPortOwner {
public:
    virtual void handleMirrorMessage(const QString& text) = 0;
};
