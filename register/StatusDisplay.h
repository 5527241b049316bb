#pragma once

#include "register/DeviceEntry.h"

#include <QString>

// The last applied report as the status bar and the tray balloon show it.
// The window makes the text in its language, so a language switch shows it
// anew without reading a text back.
struct LastUpdateStatus {
    QString time;        // the row's LastUpdate, "YYYY-MM-DD hh:mm:ss"
    QString deviceName;
    QString network;     // "GPRS" or "LAN"

    static LastUpdateStatus of(const DeviceEntry& entry) { return {entry.lastUpdate, entry.deviceName, entry.lastNetwork}; }
    bool operator==(const LastUpdateStatus&) const = default;
};

// Where the last applied report is shown: the status bar (and the tray
// balloon while the window is minimized).
class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;
    virtual void showLastUpdate(const LastUpdateStatus& update) = 0;
};
