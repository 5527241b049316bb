#pragma once

#include "link/ports/IfcCommonWinSock.h"

#include <QString>

// The mirror link's side of TaluMirror: every event of the mirror socket
// except its data, which goes through the receive pipeline and arrives here
// as verified messages.
class MirrorPortHandler : public IfcCommonWinSock {
public:
    virtual void HandleMirrorMessage(const QString& text) = 0;
};
