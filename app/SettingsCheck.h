#pragma once

#include <QString>
#include <QStringList>

// Every number and address of the stored settings against what it may be,
// once at start. Each finding names the key, the stored text, what it was
// read as and the value used instead; a fatal one leaves nothing the
// program could serve with (an address that is none).
struct SettingsCheck {
    QStringList findings;
    bool fatal = false;
};
SettingsCheck checkStoredSettings();

// The message that tells the user about the findings; empty when there are none.
QString settingsCheckMessage(const SettingsCheck& check);
