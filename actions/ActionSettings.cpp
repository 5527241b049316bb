#include "actions/ActionSettings.h"

#include "actions/ActionKeys.h"
#include "shell/Language.h"
#include "shell/Paths.h"
#include "shell/ShellKeys.h"

ActionSettings defaultActionSettings()
{
    const QString data = programDataFolder();
    ActionSettings s;
    s.exportCsvPath = data + QStringLiteral("/Export/Export.csv");
    s.exportHtmlPath = data + QStringLiteral("/Export/Export.html");
    s.updateBatPattern = data + QStringLiteral("/Bat/<DeviceName>*.bat");
    s.envVarNames = QStringLiteral("<DeviceName>");
    s.envVarValues = QStringLiteral("<LastIpAds>");
    s.soundFile = sharedDataFolder() + QStringLiteral("/Update.wav");
    s.speakPattern = translated(QStringLiteral("Die Anlage <DeviceName> hat eine neue IP-Adresse."),
                        QStringLiteral("The device <DeviceName> has a new IP address."));
    return s;
}

ActionSettings loadActionSettings()
{
    const ActionSettings d = defaultActionSettings();
    ActionSettings s;
    s.exportCsv = readSetting(ActionKeys::ExportCSV);
    s.exportCsvPath = readSetting(ActionKeys::ExportCSVPath, d.exportCsvPath);
    s.exportHtml = readSetting(ActionKeys::ExportHTML);
    s.exportHtmlPath = readSetting(ActionKeys::ExportHTMLPath, d.exportHtmlPath);
    s.updateBat = readSetting(ActionKeys::UpdateBat);
    s.updateBatPattern = readSetting(ShellKeys::UpdateBatPath, d.updateBatPattern);
    s.updateEnvVars = readSetting(ActionKeys::UpdateEnvVars);
    s.envVarNames = readSetting(ActionKeys::EnvVarNames, d.envVarNames);
    s.envVarValues = readSetting(ActionKeys::EnvVarValues, d.envVarValues);
    s.beep = readSetting(ActionKeys::Beep);
    s.playSound = readSetting(ActionKeys::PlaySound);
    s.soundFile = readSetting(ActionKeys::SoundFile, d.soundFile);
    s.speak = readSetting(ActionKeys::Speak);
    s.speakPattern = readSetting(ActionKeys::SpeakPattern, d.speakPattern);
    s.voice = readSetting(ActionKeys::Voice);
    s.volume = readSetting(ActionKeys::Volume);
    s.rate = readSetting(ActionKeys::Rate);
    return s;
}

void saveActionSettings(const ActionSettings& s)
{
    writeSetting(ActionKeys::ExportCSV, s.exportCsv);
    writeSetting(ActionKeys::ExportCSVPath, s.exportCsvPath);
    writeSetting(ActionKeys::ExportHTML, s.exportHtml);
    writeSetting(ActionKeys::ExportHTMLPath, s.exportHtmlPath);
    writeSetting(ActionKeys::UpdateBat, s.updateBat);
    writeSetting(ShellKeys::UpdateBatPath, s.updateBatPattern);
    writeSetting(ActionKeys::UpdateEnvVars, s.updateEnvVars);
    writeSetting(ActionKeys::EnvVarNames, s.envVarNames);
    writeSetting(ActionKeys::EnvVarValues, s.envVarValues);
    writeSetting(ActionKeys::Beep, s.beep);
    writeSetting(ActionKeys::PlaySound, s.playSound);
    writeSetting(ActionKeys::SoundFile, s.soundFile);
    writeSetting(ActionKeys::Speak, s.speak);
    writeSetting(ActionKeys::SpeakPattern, s.speakPattern);
    writeSetting(ActionKeys::Voice, s.voice);
    writeSetting(ActionKeys::Volume, s.volume);
    writeSetting(ActionKeys::Rate, s.rate);
}
