#pragma once

#include "app/views/MainWindow.h"

class Application;
class ApplicationActions;

// The main window's share of the start-up and the shutdown, what the window
// asks of the running program, and the settings dialogs its menu opens.
MainWindowServices mainWindowServices(Application& talu);
void connectMainWindow(Application& talu, MainWindow& window);
// The actions and notifications dialogs of the settings menu.
void connectActionDialogs(ApplicationActions& actions, Application& talu, MainWindow& window);
