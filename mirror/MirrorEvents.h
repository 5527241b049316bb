#pragma once

#include "mirror/MirrorStatus.h"

#include <QString>

// How the mirror link reaches the user: the mirror panel of the status bar
// and push notifications. The application implements it: it shows the
// status in the window, or headless writes it to the log.
class MirrorEvents {
public:
    virtual ~MirrorEvents() = default;

    virtual void mirrorStatus(const MirrorStatus& status) = 0;
    // A notification about the link, sent with priority 0.
    virtual void notifyMirror(const QString& message) = 0;
};
