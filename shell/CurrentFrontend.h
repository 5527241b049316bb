#pragma once

#include "shell/Frontend.h"

// The front end the core talks to: the one installed, else the headless one.
Frontend& currentFrontend();
// The front end stays owned by the caller; nullptr restores the headless one.
void installFrontend(Frontend* frontend);

int showMessage(const QString& text, int style, const QString& title, int seconds = 0);
QString inputBox(const QString& prompt, const QString& title, const QString& defaultText);
