#pragma once

#include <QString>

// Starting Talu with the user's session. The task-scheduler command line is
// built and logged ("AutoStart" log) as the operator knows it; the start
// itself is an XDG autostart entry of this instance.

// The task path of the scheduler form, "\Kestrova GmbH\TALU\AutoStart".
QString AutoStartTaskName();

// "/create /f /tn ..." and "/delete /f /tn ...".
QString AutoStartCreateArguments(qint32 atLogon, qint16 delay, const QString& program);
QString AutoStartDeleteArguments();

// $XDG_CONFIG_HOME/autostart/talu-<instance>.desktop
QString AutoStartEntryPath();
// The entry's text; empty when the program path cannot be written into it.
QString AutoStartEntryText(const QString& program, qint16 delay);

void CreateAutoStartTask(qint32 atLogon, qint16 delay);
void DeleteAutoStartTask();

// Creates the start at logon with 30 seconds delay, or removes it.
void ApplyAutoStart(bool on);
// The menu item "Start program with Windows": gives the new check mark,
// stores it as "Main"/"AutoStart" and creates or removes the start.
bool ToggleAutoStart(bool checked);
