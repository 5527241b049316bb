/*
 * Holds the main menu as one constant table and hands it out as a read-only span. MainWindow adds
 * the rows from top to bottom and looks up a parent by its key while doing so, so a parent row has
 * to stand above its children. The same rows supply the captions again at a change of language.
 */
#include "app/views/MainMenuItems.h"

#include <array>

namespace {

constexpr int None = -1;
// Letters have their upper-case ASCII codes as virtual keys, so B is 66.
constexpr int KeyB = 66, KeyK = 75, KeyL = 76, KeyM = 77, KeyN = 78, KeyQ = 81, KeyF1 = 112;

// The count must follow the rows: one row too many does not compile, one too few leaves an entry
// with null captions, which the menu builder would read. A German caption beginning with "-" makes
// a separator. F1 appears twice and is told apart by Shift, which belongs to the help system.
constexpr std::array<MainMenuItem, 22> kItems{{
    {"mnuFile", nullptr, None, false, false, "&Datei", "&File"},
    {"mnuFileQuit", "mnuFile", KeyQ, true, false, "&Beenden", "&Quit"},
    {"mnuSettings", nullptr, None, false, false, "&Einstellungen", "&Settings"},
    {"mnuSettingsNetwork", "mnuSettings", KeyN, true, false, "&Netzwerk-Einstellungen", "&Network settings"},
    {"mnuSettingsDataBase", "mnuSettings", KeyB, true, false, "Datenbank-Einstellungen", "Database settings"},
    {"mnuSettingsActions", "mnuSettings", KeyK, true, false, "&Aktionen", "&Actions"},
    {"mnuSettingsNotifications", "mnuSettings", KeyM, true, false, "&Benachrichtigungen", "&Notifications"},
    {"mnuSettingsSeparator1", "mnuSettings", None, false, false, "-", "-"},
    {"mnuSettingsCols", "mnuSettings", KeyL, true, false, "&Tabellenspalten", "&Table columns"},
    {"mnuSettingsSeparator2", "mnuSettings", None, false, false, "-", "-"},
    {"mnuSettingsAutoStart", "mnuSettings", None, false, false, "Beim Anmelden starten", "Start at login"},
    {"mnuSettingsShowInTray", "mnuSettings", None, false, false, "Im Infobereich der Taskleiste anzeigen",
     "Show in system tray"},
    {"mnuSettingsProgramCaption", "mnuSettings", None, false, false, "Bezeichnung in der Titelzeile",
     "Caption in the title bar"},
    {"mnuSettingsStartThisInstance", "mnuSettings", None, false, false, "Diese Programminstanz automatisch starten",
     "Start this program instance automatically"},
    {"mnuHelp", nullptr, None, false, false, "&Hilfe", "&Help"},
    {"mnuTALUHelp", "mnuHelp", KeyF1, false, true, "&Hilfesystem", "&Help system"},
    {"mnuContextHelp", "mnuHelp", KeyF1, false, false, "&Kontext-Hilfe", "&Context help"},
    {"mnuHelpSeparator1", "mnuHelp", None, false, false, "-", "-"},
    {"mnuHelpAbout", "mnuHelp", None, false, false, "Ü&ber", "&About"},
    {"Filler", nullptr, None, false, false, "                    ", "                    "},
    {"mnuGerman", nullptr, None, false, false, "Deutsch", "Deutsch"},
    {"mnuEnglish", nullptr, None, false, false, "English", "English"},
}};

}  // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const MainMenuItem> mainMenuItems() { return kItems; }
