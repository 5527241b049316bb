#include "actions/ActionSettings.h"

#include "shell/Language.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

namespace {
const QString kActions = QStringLiteral("Actions");
const QString kPaths = QStringLiteral("Paths");
}  // namespace

ActionSettings defaultActionSettings()
{
    const QString data = programDataFolder();
    ActionSettings s;
    s.ExportCSVPath = data + QStringLiteral("/Export/Export.csv");
    s.ExportHTMLPath = data + QStringLiteral("/Export/Export.html");
    s.UpdateBatPattern = data + QStringLiteral("/Bat/<DeviceName>*.bat");
    s.EnvVarNames = QStringLiteral("<DeviceName>");
    s.EnvVarValues = QStringLiteral("<LastIpAds>");
    s.SoundFile = programFolder() + QStringLiteral("/Update.wav");
    s.SpeakPattern = translated(QStringLiteral("Die Anlage <DeviceName> hat eine neue IP-Adresse."),
                        QStringLiteral("The device <DeviceName> has a new IP address."));
    return s;
}

ActionSettings loadActionSettings()
{
    const ActionSettings d = defaultActionSettings();
    ActionSettings s;
    s.ExportCSV = getSettingBool(kActions, QStringLiteral("ExportCSV"), d.ExportCSV);
    s.ExportCSVPath = getSettingString(kPaths, QStringLiteral("ExportCSV"), d.ExportCSVPath);
    s.ExportHTML = getSettingBool(kActions, QStringLiteral("ExportHTML"), d.ExportHTML);
    s.ExportHTMLPath = getSettingString(kPaths, QStringLiteral("ExportHTML"), d.ExportHTMLPath);
    s.UpdateBat = getSettingBool(kActions, QStringLiteral("UpdateBat"), d.UpdateBat);
    s.UpdateBatPattern = getSettingString(kPaths, QStringLiteral("UpdateBat"), d.UpdateBatPattern);
    s.UpdateEnvVars = getSettingBool(kActions, QStringLiteral("UpdateEnvVars"), d.UpdateEnvVars);
    s.EnvVarNames = getSettingString(kActions, QStringLiteral("EnvVarNames"), d.EnvVarNames);
    s.EnvVarValues = getSettingString(kActions, QStringLiteral("EnvVarValues"), d.EnvVarValues);
    s.Beep = getSettingBool(kActions, QStringLiteral("Beep"), d.Beep);
    s.PlaySound = getSettingBool(kActions, QStringLiteral("PlaySound"), d.PlaySound);
    s.SoundFile = getSettingString(kActions, QStringLiteral("SoundFile"), d.SoundFile);
    s.speak = getSettingBool(kActions, QStringLiteral("Speak"), d.speak);
    s.SpeakPattern = getSettingString(kActions, QStringLiteral("SpeakPattern"), d.SpeakPattern);
    s.Voice = getSettingInt(kActions, QStringLiteral("Voice"), d.Voice);
    s.Volume = getSettingInt(kActions, QStringLiteral("Volume"), d.Volume);
    s.Rate = getSettingInt(kActions, QStringLiteral("Rate"), d.Rate);
    return s;
}

void saveActionSettings(const ActionSettings& s)
{
    saveSettingBool(kActions, QStringLiteral("ExportCSV"), s.ExportCSV);
    saveSettingString(kPaths, QStringLiteral("ExportCSV"), s.ExportCSVPath);
    saveSettingBool(kActions, QStringLiteral("ExportHTML"), s.ExportHTML);
    saveSettingString(kPaths, QStringLiteral("ExportHTML"), s.ExportHTMLPath);
    saveSettingBool(kActions, QStringLiteral("UpdateBat"), s.UpdateBat);
    saveSettingString(kPaths, QStringLiteral("UpdateBat"), s.UpdateBatPattern);
    saveSettingBool(kActions, QStringLiteral("UpdateEnvVars"), s.UpdateEnvVars);
    saveSettingString(kActions, QStringLiteral("EnvVarNames"), s.EnvVarNames);
    saveSettingString(kActions, QStringLiteral("EnvVarValues"), s.EnvVarValues);
    saveSettingBool(kActions, QStringLiteral("Beep"), s.Beep);
    saveSettingBool(kActions, QStringLiteral("PlaySound"), s.PlaySound);
    saveSettingString(kActions, QStringLiteral("SoundFile"), s.SoundFile);
    saveSettingBool(kActions, QStringLiteral("Speak"), s.speak);
    saveSettingString(kActions, QStringLiteral("SpeakPattern"), s.SpeakPattern);
    saveSettingInt(kActions, QStringLiteral("Voice"), s.Voice);
    saveSettingInt(kActions, QStringLiteral("Volume"), s.Volume);
    saveSettingInt(kActions, QStringLiteral("Rate"), s.Rate);
}
