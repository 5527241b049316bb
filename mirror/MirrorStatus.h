#pragma once

#include <QString>

// What the mirror panel of the status bar shows, as data; mirrorStatusText
// gives it in the current language.
struct MirrorStatus {
    enum class Kind {
        Connecting,           // subject: the server's "address:port"
        WaitingForServer,     // a Slave listens
        Connected,
        WaitingForReconnect,
        Synchronizing,        // subject: the device name or serial number
        Deleting,             // subject: the serial number
    };

    Kind kind = Kind::Connected;
    QString subject;

    // The status of one row on its way; they follow each other fast.
    bool isPerRow() const { return kind == Kind::Synchronizing || kind == Kind::Deleting; }
    bool operator==(const MirrorStatus&) const = default;
};

QString mirrorStatusText(const MirrorStatus& status);
