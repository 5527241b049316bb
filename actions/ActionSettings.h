#pragma once

#include <QString>

// What runs for every applied report. One record for the whole program:
// start-up loads it, the actions dialog edits a copy and hands it back
// (saveActionSettings stores it; the runner takes it with setSettings).
struct ActionSettings {
    bool ExportCSV = false;
    QString ExportCSVPath;   // "Paths"/"ExportCSV"
    bool ExportHTML = false;
    QString ExportHTMLPath;  // "Paths"/"ExportHTML"
    bool UpdateBat = false;
    QString UpdateBatPattern;  // "Paths"/"UpdateBat"; "*" and "?" in the file name
    bool UpdateEnvVars = false;
    QString EnvVarNames;   // template; blanks are removed after expanding
    QString EnvVarValues;  // template
    bool Beep = true;
    bool PlaySound = true;
    QString SoundFile;
    bool speak = false;
    QString SpeakPattern;  // template
    qint16 Voice = 0;      // index into getVoiceList
    qint16 Volume = 100;   // 0..100
    qint16 Rate = 0;       // -10..10

    bool operator==(const ActionSettings&) const = default;
};

// Every field from the settings store, with its default where a value is
// missing. The default sentence follows the current language.
ActionSettings loadActionSettings();
void saveActionSettings(const ActionSettings& settings);

// The defaults, as loadActionSettings gives them for an empty store.
ActionSettings defaultActionSettings();
