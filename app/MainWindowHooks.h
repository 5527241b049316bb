#pragma once

#include "shell/views/frmMain.h"

class Application;

// The main window's share of the start-up and the shutdown, and what the
// window asks of the running program.
frmMainServices MainWindowServices(Application& talu);
void ConnectMainWindow(Application& talu, frmMain& window);
