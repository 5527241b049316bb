#pragma once

#include "actions/ActionKeys.h"

#include <QString>

// Section "Notifications": who gets push messages and on which events.
// Start-up loads it; the notifications dialog edits a copy and hands it back
// (saveNotificationSettings stores it; PushNotifier takes it with setSettings).
struct NotificationSettings {
    QString pushOverId;  // recipient key; empty: no notifications at all
    bool notifyOnStart = ActionKeys::NotifyOnStart.defaultValue;
    bool notifyOnTermination = ActionKeys::NotifyOnTermination.defaultValue;
    bool notifyOnOverdueDevices = ActionKeys::NotifyOnOverdueDevices.defaultValue;
    bool notifyOnMirrorServerProblems = ActionKeys::NotifyOnMirrorServerProblems.defaultValue;
    // More devices than this changing state in one pass give one message per
    // direction, naming at most overdueGroupNames of them.
    qint16 overdueGroupAbove = ActionKeys::OverdueGroupAbove.defaultValue;
    qint16 overdueGroupNames = ActionKeys::OverdueGroupNames.defaultValue;

    bool operator==(const NotificationSettings&) const = default;
};

NotificationSettings loadNotificationSettings();
// Stores the recipient (an empty one deletes the value) and the four switches.
void saveNotificationSettings(const NotificationSettings& settings);
