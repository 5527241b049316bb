#pragma once

#include "actions/ActionKeys.h"

#include <QString>

// What runs for every applied report. One record for the whole program:
// start-up loads it, the actions dialog edits a copy and hands it back
// (saveActionSettings stores it; the runner takes it with setSettings).
struct ActionSettings {
    bool exportCsv = ActionKeys::ExportCSV.defaultValue;
    QString exportCsvPath;
    bool exportHtml = ActionKeys::ExportHTML.defaultValue;
    QString exportHtmlPath;
    bool updateBat = ActionKeys::UpdateBat.defaultValue;
    QString updateBatPattern;  // "*" and "?" in the file name
    bool updateEnvVars = ActionKeys::UpdateEnvVars.defaultValue;
    QString envVarNames;   // template; blanks are removed after expanding
    QString envVarValues;  // template
    bool beep = ActionKeys::Beep.defaultValue;
    bool playSound = ActionKeys::PlaySound.defaultValue;
    QString soundFile;
    bool speak = ActionKeys::Speak.defaultValue;
    QString speakPattern;  // template
    qint16 voice = ActionKeys::Voice.defaultValue;  // index into voiceList
    qint16 volume = ActionKeys::Volume.defaultValue;  // 0..100
    qint16 rate = ActionKeys::Rate.defaultValue;  // -10..10

    bool operator==(const ActionSettings&) const = default;
};

// Every field from the settings store, with its default where a value is
// missing. The default sentence follows the current language.
ActionSettings loadActionSettings();
void saveActionSettings(const ActionSettings& settings);

// The defaults, as loadActionSettings gives them for an empty store.
ActionSettings defaultActionSettings();
