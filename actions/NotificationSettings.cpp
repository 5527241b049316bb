#include "actions/NotificationSettings.h"

NotificationSettings loadNotificationSettings()
{
    NotificationSettings s;
    s.PushOverID = readSetting(ActionKeys::PushOverID);
    s.NotifyOnStart = readSetting(ActionKeys::NotifyOnStart);
    s.NotifyOnTermination = readSetting(ActionKeys::NotifyOnTermination);
    s.NotifyOnOverdueDevices = readSetting(ActionKeys::NotifyOnOverdueDevices);
    s.NotifyOnMirrorServerProblems = readSetting(ActionKeys::NotifyOnMirrorServerProblems);
    s.OverdueGroupAbove = readSetting(ActionKeys::OverdueGroupAbove);
    s.OverdueGroupNames = readSetting(ActionKeys::OverdueGroupNames);
    return s;
}

void saveNotificationSettings(const NotificationSettings& s)
{
    writeSetting(ActionKeys::PushOverID, s.PushOverID);
    writeSetting(ActionKeys::NotifyOnStart, s.NotifyOnStart);
    writeSetting(ActionKeys::NotifyOnTermination, s.NotifyOnTermination);
    writeSetting(ActionKeys::NotifyOnOverdueDevices, s.NotifyOnOverdueDevices);
    writeSetting(ActionKeys::NotifyOnMirrorServerProblems, s.NotifyOnMirrorServerProblems);
}
