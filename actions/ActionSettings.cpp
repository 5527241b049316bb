/*
 * Builds, loads and saves the record that decides which actions run for a report. Loading first
 * builds the full defaults and passes each one as the fallback for its key, so a partly filled
 * store still gives a complete record. Saving writes the same section and key pairs that loading
 * reads, so a field added to one must be added to the other under identical names.
 */
#include "actions/ActionSettings.h"

#include "shell/Language.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

namespace {
const QString kActions = QStringLiteral("Actions");
// Three keys exist in both sections: "ExportCSV", "ExportHTML" and "UpdateBat" hold the switch
// under "Actions" and the path or pattern under "Paths". Swapping the sections would read a path
// as a bool.
const QString kPaths = QStringLiteral("Paths");
}  // namespace

// Sets only what depends on folders or language; switches and voice numbers keep their initial
// values from the struct.
ActionSettings DefaultActionSettings()
{
    const QString data = ProgramDataFolder();
    ActionSettings s;
    s.ExportCSVPath = data + QStringLiteral("/Export/Export.csv");
    s.ExportHTMLPath = data + QStringLiteral("/Export/Export.html");
    s.UpdateBatPattern = data + QStringLiteral("/Bat/<DeviceName>*.bat");
    s.EnvVarNames = QStringLiteral("<DeviceName>");
    s.EnvVarValues = QStringLiteral("<LastIpAds>");
    s.SoundFile = ProgramFolder() + QStringLiteral("/Update.wav");
    // Picked at call time, so while no sentence is stored, a load after a language change gives
    // the other text.
    s.SpeakPattern = Tr(QStringLiteral("Die Anlage <DeviceName> hat eine neue IP-Adresse."),
                        QStringLiteral("The device <DeviceName> has a new IP address."));
    return s;
}

// The defaults are built anew on each call, never cached, because the language they follow can
// change between loads.
ActionSettings LoadActionSettings()
{
    const ActionSettings d = DefaultActionSettings();
    ActionSettings s;
    s.ExportCSV = GetSettingBool(kActions, QStringLiteral("ExportCSV"), d.ExportCSV);
    s.ExportCSVPath = GetSettingString(kPaths, QStringLiteral("ExportCSV"), d.ExportCSVPath);
    s.ExportHTML = GetSettingBool(kActions, QStringLiteral("ExportHTML"), d.ExportHTML);
    s.ExportHTMLPath = GetSettingString(kPaths, QStringLiteral("ExportHTML"), d.ExportHTMLPath);
    s.UpdateBat = GetSettingBool(kActions, QStringLiteral("UpdateBat"), d.UpdateBat);
    s.UpdateBatPattern = GetSettingString(kPaths, QStringLiteral("UpdateBat"), d.UpdateBatPattern);
    s.UpdateEnvVars = GetSettingBool(kActions, QStringLiteral("UpdateEnvVars"), d.UpdateEnvVars);
    s.EnvVarNames = GetSettingString(kActions, QStringLiteral("EnvVarNames"), d.EnvVarNames);
    s.EnvVarValues = GetSettingString(kActions, QStringLiteral("EnvVarValues"), d.EnvVarValues);
    s.Beep = GetSettingBool(kActions, QStringLiteral("Beep"), d.Beep);
    s.PlaySound = GetSettingBool(kActions, QStringLiteral("PlaySound"), d.PlaySound);
    s.SoundFile = GetSettingString(kActions, QStringLiteral("SoundFile"), d.SoundFile);
    s.Speak = GetSettingBool(kActions, QStringLiteral("Speak"), d.Speak);
    s.SpeakPattern = GetSettingString(kActions, QStringLiteral("SpeakPattern"), d.SpeakPattern);
    s.Voice = GetSettingInt(kActions, QStringLiteral("Voice"), d.Voice);
    s.Volume = GetSettingInt(kActions, QStringLiteral("Volume"), d.Volume);
    s.Rate = GetSettingInt(kActions, QStringLiteral("Rate"), d.Rate);
    return s;
}

// Writes every field, even one that equals its default. From then on the stored value wins: a
// sentence saved while German was current stays German after a switch to English.
void SaveActionSettings(const ActionSettings& s)
{
    SaveSettingBool(kActions, QStringLiteral("ExportCSV"), s.ExportCSV);
    SaveSettingString(kPaths, QStringLiteral("ExportCSV"), s.ExportCSVPath);
    SaveSettingBool(kActions, QStringLiteral("ExportHTML"), s.ExportHTML);
    SaveSettingString(kPaths, QStringLiteral("ExportHTML"), s.ExportHTMLPath);
    SaveSettingBool(kActions, QStringLiteral("UpdateBat"), s.UpdateBat);
    SaveSettingString(kPaths, QStringLiteral("UpdateBat"), s.UpdateBatPattern);
    SaveSettingBool(kActions, QStringLiteral("UpdateEnvVars"), s.UpdateEnvVars);
    SaveSettingString(kActions, QStringLiteral("EnvVarNames"), s.EnvVarNames);
    SaveSettingString(kActions, QStringLiteral("EnvVarValues"), s.EnvVarValues);
    SaveSettingBool(kActions, QStringLiteral("Beep"), s.Beep);
    SaveSettingBool(kActions, QStringLiteral("PlaySound"), s.PlaySound);
    SaveSettingString(kActions, QStringLiteral("SoundFile"), s.SoundFile);
    SaveSettingBool(kActions, QStringLiteral("Speak"), s.Speak);
    SaveSettingString(kActions, QStringLiteral("SpeakPattern"), s.SpeakPattern);
    SaveSettingInt(kActions, QStringLiteral("Voice"), s.Voice);
    SaveSettingInt(kActions, QStringLiteral("Volume"), s.Volume);
    SaveSettingInt(kActions, QStringLiteral("Rate"), s.Rate);
}
