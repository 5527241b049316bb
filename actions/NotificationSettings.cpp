#include "actions/NotificationSettings.h"

NotificationSettings loadNotificationSettings()
{
    NotificationSettings s;
    s.pushOverId = readSetting(ActionKeys::PushOverID);
    s.notifyOnStart = readSetting(ActionKeys::NotifyOnStart);
    s.notifyOnTermination = readSetting(ActionKeys::NotifyOnTermination);
    s.notifyOnOverdueDevices = readSetting(ActionKeys::NotifyOnOverdueDevices);
    s.notifyOnMirrorServerProblems = readSetting(ActionKeys::NotifyOnMirrorServerProblems);
    s.overdueGroupAbove = readSetting(ActionKeys::OverdueGroupAbove);
    s.overdueGroupNames = readSetting(ActionKeys::OverdueGroupNames);
    return s;
}

void saveNotificationSettings(const NotificationSettings& s)
{
    writeSetting(ActionKeys::PushOverID, s.pushOverId);
    writeSetting(ActionKeys::NotifyOnStart, s.notifyOnStart);
    writeSetting(ActionKeys::NotifyOnTermination, s.notifyOnTermination);
    writeSetting(ActionKeys::NotifyOnOverdueDevices, s.notifyOnOverdueDevices);
    writeSetting(ActionKeys::NotifyOnMirrorServerProblems, s.notifyOnMirrorServerProblems);
}
