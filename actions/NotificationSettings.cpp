/*
 * Copies the notification settings field by field between the settings store and the struct. The
 * two directions differ: the group limits are read but not written back.
 */
#include "actions/NotificationSettings.h"

#include "shell/Settings.h"

namespace {
const QString kNotifications = QStringLiteral("Notifications");
}

NotificationSettings LoadNotificationSettings()
{
    // A default-constructed struct supplies the fallbacks, so the default values stand only in the
    // header. A new field needs its own line here, or it keeps its default whatever is stored.
    const NotificationSettings d;
    NotificationSettings s;
    s.PushOverID = GetSettingString(kNotifications, QStringLiteral("PushOverID"), d.PushOverID);
    s.NotifyOnStart = GetSettingBool(kNotifications, QStringLiteral("NotifyOnStart"), d.NotifyOnStart);
    s.NotifyOnTermination = GetSettingBool(kNotifications, QStringLiteral("NotifyOnTermination"), d.NotifyOnTermination);
    s.NotifyOnOverdueDevices =
        GetSettingBool(kNotifications, QStringLiteral("NotifyOnOverdueDevices"), d.NotifyOnOverdueDevices);
    s.NotifyOnMirrorServerProblems =
        GetSettingBool(kNotifications, QStringLiteral("NotifyOnMirrorServerProblems"), d.NotifyOnMirrorServerProblems);
    s.OverdueGroupAbove = GetSettingInt(kNotifications, QStringLiteral("OverdueGroupAbove"), d.OverdueGroupAbove);
    s.OverdueGroupNames = GetSettingInt(kNotifications, QStringLiteral("OverdueGroupNames"), d.OverdueGroupNames);
    return s;
}

void SaveNotificationSettings(const NotificationSettings& s)
{
    // OverdueGroupAbove and OverdueGroupNames are left out, so a change to them in the struct
    // lasts only until the next load.
    SaveSettingString(kNotifications, QStringLiteral("PushOverID"), s.PushOverID);
    SaveSettingBool(kNotifications, QStringLiteral("NotifyOnStart"), s.NotifyOnStart);
    SaveSettingBool(kNotifications, QStringLiteral("NotifyOnTermination"), s.NotifyOnTermination);
    SaveSettingBool(kNotifications, QStringLiteral("NotifyOnOverdueDevices"), s.NotifyOnOverdueDevices);
    SaveSettingBool(kNotifications, QStringLiteral("NotifyOnMirrorServerProblems"), s.NotifyOnMirrorServerProblems);
}
