#pragma once

#include <QString>

// Section "Notifications": who gets push messages and on which events.
// Start-up loads it; the notifications dialog edits a copy and hands it back
// (saveNotificationSettings stores it; PushNotifier takes it with setSettings).
struct NotificationSettings {
    QString PushOverID;  // recipient key; empty: no notifications at all
    bool NotifyOnStart = true;
    bool NotifyOnTermination = true;
    bool NotifyOnOverdueDevices = true;
    bool NotifyOnMirrorServerProblems = false;
    // More devices than this changing state in one pass give one message per
    // direction, naming at most OverdueGroupNames of them.
    qint16 OverdueGroupAbove = 5;
    qint16 OverdueGroupNames = 10;

    bool operator==(const NotificationSettings&) const = default;
};

NotificationSettings loadNotificationSettings();
// Stores the recipient (an empty one deletes the value) and the four switches.
void saveNotificationSettings(const NotificationSettings& settings);
