#include "actions/NotificationSettings.h"

#include "shell/Settings.h"

namespace {
const QString kNotifications = QStringLiteral("Notifications");
}

NotificationSettings loadNotificationSettings()
{
    const NotificationSettings d;
    NotificationSettings s;
    s.PushOverID = getSettingString(kNotifications, QStringLiteral("PushOverID"), d.PushOverID);
    s.NotifyOnStart = getSettingBool(kNotifications, QStringLiteral("NotifyOnStart"), d.NotifyOnStart);
    s.NotifyOnTermination = getSettingBool(kNotifications, QStringLiteral("NotifyOnTermination"), d.NotifyOnTermination);
    s.NotifyOnOverdueDevices =
        getSettingBool(kNotifications, QStringLiteral("NotifyOnOverdueDevices"), d.NotifyOnOverdueDevices);
    s.NotifyOnMirrorServerProblems =
        getSettingBool(kNotifications, QStringLiteral("NotifyOnMirrorServerProblems"), d.NotifyOnMirrorServerProblems);
    s.OverdueGroupAbove = getSettingInt(kNotifications, QStringLiteral("OverdueGroupAbove"), d.OverdueGroupAbove);
    s.OverdueGroupNames = getSettingInt(kNotifications, QStringLiteral("OverdueGroupNames"), d.OverdueGroupNames);
    return s;
}

void saveNotificationSettings(const NotificationSettings& s)
{
    saveSettingString(kNotifications, QStringLiteral("PushOverID"), s.PushOverID);
    saveSettingBool(kNotifications, QStringLiteral("NotifyOnStart"), s.NotifyOnStart);
    saveSettingBool(kNotifications, QStringLiteral("NotifyOnTermination"), s.NotifyOnTermination);
    saveSettingBool(kNotifications, QStringLiteral("NotifyOnOverdueDevices"), s.NotifyOnOverdueDevices);
    saveSettingBool(kNotifications, QStringLiteral("NotifyOnMirrorServerProblems"), s.NotifyOnMirrorServerProblems);
}
