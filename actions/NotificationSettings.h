#pragma once

#include "actions/ActionKeys.h"

#include <QString>

// Section "Notifications": who gets push messages and on which events.
// Start-up loads it; the notifications dialog edits a copy and hands it back
// (saveNotificationSettings stores it; PushNotifier takes it with setSettings).
struct NotificationSettings {
    QString PushOverID;  // recipient key; empty: no notifications at all
    bool NotifyOnStart = ActionKeys::NotifyOnStart.defaultValue;
    bool NotifyOnTermination = ActionKeys::NotifyOnTermination.defaultValue;
    bool NotifyOnOverdueDevices = ActionKeys::NotifyOnOverdueDevices.defaultValue;
    bool NotifyOnMirrorServerProblems = ActionKeys::NotifyOnMirrorServerProblems.defaultValue;
    // More devices than this changing state in one pass give one message per
    // direction, naming at most OverdueGroupNames of them.
    qint16 OverdueGroupAbove = ActionKeys::OverdueGroupAbove.defaultValue;
    qint16 OverdueGroupNames = ActionKeys::OverdueGroupNames.defaultValue;

    bool operator==(const NotificationSettings&) const = default;
};

NotificationSettings loadNotificationSettings();
// Stores the recipient (an empty one deletes the value) and the four switches.
void saveNotificationSettings(const NotificationSettings& settings);
