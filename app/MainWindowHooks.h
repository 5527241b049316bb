#pragma once

#include "shell/views/frmMain.h"

class Application;
class ApplicationActions;

// The main window's share of the start-up and the shutdown, what the window
// asks of the running program, and the settings dialogs its menu opens.
frmMainServices MainWindowServices(Application& talu);
void ConnectMainWindow(Application& talu, frmMain& window);
// The actions and notifications dialogs of the settings menu.
void ConnectActionDialogs(ApplicationActions& actions, Application& talu, frmMain& window);
