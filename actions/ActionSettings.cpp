#include "actions/ActionSettings.h"

#include "actions/ActionKeys.h"
#include "shell/Language.h"
#include "shell/Paths.h"
#include "shell/ShellKeys.h"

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
    s.ExportCSV = readSetting(ActionKeys::ExportCSV);
    s.ExportCSVPath = readSetting(ActionKeys::ExportCSVPath, d.ExportCSVPath);
    s.ExportHTML = readSetting(ActionKeys::ExportHTML);
    s.ExportHTMLPath = readSetting(ActionKeys::ExportHTMLPath, d.ExportHTMLPath);
    s.UpdateBat = readSetting(ActionKeys::UpdateBat);
    s.UpdateBatPattern = readSetting(ShellKeys::UpdateBatPath, d.UpdateBatPattern);
    s.UpdateEnvVars = readSetting(ActionKeys::UpdateEnvVars);
    s.EnvVarNames = readSetting(ActionKeys::EnvVarNames, d.EnvVarNames);
    s.EnvVarValues = readSetting(ActionKeys::EnvVarValues, d.EnvVarValues);
    s.Beep = readSetting(ActionKeys::Beep);
    s.PlaySound = readSetting(ActionKeys::PlaySound);
    s.SoundFile = readSetting(ActionKeys::SoundFile, d.SoundFile);
    s.speak = readSetting(ActionKeys::Speak);
    s.SpeakPattern = readSetting(ActionKeys::SpeakPattern, d.SpeakPattern);
    s.Voice = readSetting(ActionKeys::Voice);
    s.Volume = readSetting(ActionKeys::Volume);
    s.Rate = readSetting(ActionKeys::Rate);
    return s;
}

void saveActionSettings(const ActionSettings& s)
{
    writeSetting(ActionKeys::ExportCSV, s.ExportCSV);
    writeSetting(ActionKeys::ExportCSVPath, s.ExportCSVPath);
    writeSetting(ActionKeys::ExportHTML, s.ExportHTML);
    writeSetting(ActionKeys::ExportHTMLPath, s.ExportHTMLPath);
    writeSetting(ActionKeys::UpdateBat, s.UpdateBat);
    writeSetting(ShellKeys::UpdateBatPath, s.UpdateBatPattern);
    writeSetting(ActionKeys::UpdateEnvVars, s.UpdateEnvVars);
    writeSetting(ActionKeys::EnvVarNames, s.EnvVarNames);
    writeSetting(ActionKeys::EnvVarValues, s.EnvVarValues);
    writeSetting(ActionKeys::Beep, s.Beep);
    writeSetting(ActionKeys::PlaySound, s.PlaySound);
    writeSetting(ActionKeys::SoundFile, s.SoundFile);
    writeSetting(ActionKeys::Speak, s.speak);
    writeSetting(ActionKeys::SpeakPattern, s.SpeakPattern);
    writeSetting(ActionKeys::Voice, s.Voice);
    writeSetting(ActionKeys::Volume, s.Volume);
    writeSetting(ActionKeys::Rate, s.Rate);
}
