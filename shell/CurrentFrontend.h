#pragma once

#include "shell/Frontend.h"

// The front end the core talks to: the one installed, else the headless one.
Frontend& currentFrontend();
// The front end stays owned by the caller; nullptr restores the headless one.
void installFrontend(Frontend* frontend);

MessageAnswer showMessage(const QString& text, MessageStyle style, const QString& title, int seconds = 0);
QString askText(const QString& prompt, const QString& title, const QString& defaultText);
