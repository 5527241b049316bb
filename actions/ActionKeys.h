#pragma once

#include "shell/Settings.h"

// The stored settings of the actions: what runs for every applied report
// (section "Actions", its files in "Paths"), the push messages
// ("Notifications", "PushOver") and the overdue supervision. Every reader
// and writer of these values goes through these declarations. Defaults that
// depend on the folders or the language are in defaultActionSettings.
namespace ActionKeys {
inline constexpr BoolKey ExportCSV{"Actions", "ExportCSV", false};
inline constexpr TextKey ExportCSVPath{"Paths", "ExportCSV"};
inline constexpr BoolKey ExportHTML{"Actions", "ExportHTML", false};
inline constexpr TextKey ExportHTMLPath{"Paths", "ExportHTML"};
// Its pattern is ShellKeys::UpdateBatPath: the help script shows it too.
inline constexpr BoolKey UpdateBat{"Actions", "UpdateBat", false};
inline constexpr BoolKey UpdateEnvVars{"Actions", "UpdateEnvVars", false};
inline constexpr TextKey EnvVarNames{"Actions", "EnvVarNames"};
inline constexpr TextKey EnvVarValues{"Actions", "EnvVarValues"};
inline constexpr BoolKey Beep{"Actions", "Beep", true};
inline constexpr BoolKey PlaySound{"Actions", "PlaySound", true};
inline constexpr TextKey SoundFile{"Actions", "SoundFile"};
inline constexpr BoolKey Speak{"Actions", "Speak", false};
inline constexpr TextKey SpeakPattern{"Actions", "SpeakPattern"};
inline constexpr IntKey Voice{"Actions", "Voice", 0, false, {0, 255}};
inline constexpr IntKey Volume{"Actions", "Volume", 100, false, {0, 100}};
inline constexpr IntKey Rate{"Actions", "Rate", 0, false, {-10, 10}};
// The file of the "system" environment variables.
inline constexpr TextKey SystemEnvironmentFile{"Actions", "SystemEnvironmentFile", "/etc/environment.d/60-talu.conf"};

inline constexpr TextKey PushOverID{"Notifications", "PushOverID"};
inline constexpr BoolKey NotifyOnStart{"Notifications", "NotifyOnStart", true};
inline constexpr BoolKey NotifyOnTermination{"Notifications", "NotifyOnTermination", true};
inline constexpr BoolKey NotifyOnOverdueDevices{"Notifications", "NotifyOnOverdueDevices", true};
inline constexpr BoolKey NotifyOnMirrorServerProblems{"Notifications", "NotifyOnMirrorServerProblems", false};
inline constexpr IntKey OverdueGroupAbove{"Notifications", "OverdueGroupAbove", 5, false, {0, 32767}};
inline constexpr IntKey OverdueGroupNames{"Notifications", "OverdueGroupNames", 10, false, {1, 1000}};

// The push service: its address (the path "/1/messages.xml" is appended)
// and the application token.
inline constexpr TextKey PushApiUrl{"PushOver", "ApiUrl", "https://api.pushover.net"};
inline constexpr TextKey PushAppID{"PushOver", "AppID"};

// Minutes without a report before a device is overdue.
inline constexpr IntKey Supervision{"Settings", "Supervision", 1500, false, {1, 32767}};
}  // namespace ActionKeys
