#pragma once

#include "shell/Log.h"
#include "shell/SettingKey.h"

// The program's own stored settings: the program key itself (empty section),
// section "Main" and the folders of section "Paths". Every reader and writer
// of these values goes through these declarations.
namespace ShellKeys {
// The write test of every start, and the end of the last run (another
// instance reads it to tell a restart from a new start).
inline constexpr TextKey LastStart{"", "LastStart"};
inline constexpr TextKey LastStop{"", "LastStop"};
inline constexpr HexKey Starts{"", "Starts", 0, false, {0}};

// 0 German, 1 English.
inline constexpr IntKey Language{"Main", "Language", 0, false, {0, 1}};
// The title bar's text; absent: "Talu" and the instance suffix.
inline constexpr TextKey Caption{"Main", "Caption"};
// Absent: defaultTraceFlagsText().
inline constexpr TextKey TraceFlags{"Main", "TraceFlags"};
// The log archive's cap in MB.
inline constexpr IntKey LogArchiveMaxMB{"Main", "LogArchiveMaxMB", qint16(LogConfig::DefaultLogArchiveLimitMB), false, {0, 32767}};
// The switches of the settings menu.
inline constexpr BoolKey AutoStart{"Main", "AutoStart", false};
inline constexpr BoolKey ShowInTray{"Main", "ShowInTray", false};
// A further instance starts without asking.
inline constexpr BoolKey StartInstanceAutomatically{"Main", "StartInstanceAutomatically", false};
// Seconds a tray balloon stays.
inline constexpr IntKey BalloonTimeout{"Main", "BalloonTimeout", 5, false, {1, 3600}};

// Folders are read with readPathSetting. The install folder, and the batch
// pattern that the help script shows and the actions run.
inline constexpr TextKey InstallPath{"Paths", "Install"};
inline constexpr TextKey UpdateBatPath{"Paths", "UpdateBat"};

// A window's placement, in the section its name gives (placementSection):
// read and written with readSettingIn/writeSettingIn. "Long" marks the
// numbers as hexadecimal; older files hold them as decimal.
namespace Placement {
inline constexpr BoolKey Minimized{nullptr, "Minimized", false};
inline constexpr BoolKey Maximized{nullptr, "Maximized", false};
inline constexpr BoolKey Long{nullptr, "Long", false};
inline constexpr TextKey Left{nullptr, "Left"};
inline constexpr TextKey Top{nullptr, "Top"};
inline constexpr TextKey Width{nullptr, "Width"};
inline constexpr TextKey Height{nullptr, "Height"};
}  // namespace Placement
}  // namespace ShellKeys
