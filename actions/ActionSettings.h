#pragma once

#include "actions/ActionKeys.h"

#include <QString>

// What runs for every applied report. One record for the whole program:
// start-up loads it, the actions dialog edits a copy and hands it back
// (saveActionSettings stores it; the runner takes it with setSettings).
struct ActionSettings {
    bool ExportCSV = ActionKeys::ExportCSV.defaultValue;
    QString ExportCSVPath;
    bool ExportHTML = ActionKeys::ExportHTML.defaultValue;
    QString ExportHTMLPath;
    bool UpdateBat = ActionKeys::UpdateBat.defaultValue;
    QString UpdateBatPattern;  // "*" and "?" in the file name
    bool UpdateEnvVars = ActionKeys::UpdateEnvVars.defaultValue;
    QString EnvVarNames;   // template; blanks are removed after expanding
    QString EnvVarValues;  // template
    bool Beep = ActionKeys::Beep.defaultValue;
    bool PlaySound = ActionKeys::PlaySound.defaultValue;
    QString SoundFile;
    bool speak = ActionKeys::Speak.defaultValue;
    QString SpeakPattern;  // template
    qint16 Voice = ActionKeys::Voice.defaultValue;  // index into getVoiceList
    qint16 Volume = ActionKeys::Volume.defaultValue;  // 0..100
    qint16 Rate = ActionKeys::Rate.defaultValue;  // -10..10

    bool operator==(const ActionSettings&) const = default;
};

// Every field from the settings store, with its default where a value is
// missing. The default sentence follows the current language.
ActionSettings loadActionSettings();
void saveActionSettings(const ActionSettings& settings);

// The defaults, as loadActionSettings gives them for an empty store.
ActionSettings defaultActionSettings();
