#pragma once

#include <QString>

// Starting Talu with the user's session. The task-scheduler command line is
// built and logged ("AutoStart" log) as the operator knows it; the start
// itself is an XDG autostart entry of this instance.

// The task path of the scheduler form, "\Kestrova GmbH\TALU\AutoStart".
QString autoStartTaskName();

// "/create /f /tn ..." and "/delete /f /tn ...".
QString autoStartCreateArguments(qint32 atLogon, qint16 delay, const QString& program);
QString autoStartDeleteArguments();

// $XDG_CONFIG_HOME/autostart/talu-<instance>.desktop
QString autoStartEntryPath();
// The entry's text; empty when the program path cannot be written into it.
QString autoStartEntryText(const QString& program, qint16 delay);

void createAutoStartTask(qint32 atLogon, qint16 delay);
void deleteAutoStartTask();

// Creates the start at logon with 30 seconds delay, or removes it.
void applyAutoStart(bool on);
// The menu item "Start at login": gives the new check mark,
// stores it as "Main"/"AutoStart" and creates or removes the start.
bool toggleAutoStart(bool checked);
