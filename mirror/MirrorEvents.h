#pragma once

#include <QString>

// How the mirror link reaches the user: the mirror panel of the status bar
// and push notifications. The main window implements
// it; headless, the status goes to the log.
class MirrorEvents {
public:
    virtual ~MirrorEvents() = default;

    // The mirror status text (empty hides it).
    virtual void mirrorStatus(const QString& text) = 0;
    // A notification about the link, sent with priority 0.
    virtual void notifyMirror(const QString& message) = 0;
};
