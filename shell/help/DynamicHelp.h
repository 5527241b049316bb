#pragma once

#include "shell/Language.h"

#include <QString>

#include <memory>

// The progress of one archive being unpacked, as the unpack window shows it.
class UnpackProgress {
public:
    virtual ~UnpackProgress() = default;
    virtual void setProgress(int percent) = 0;
};

// The help window as the rest of the program sees it. The views install one;
// without it (headless) a help request is only logged.
class HelpWindowHost {
public:
    virtual ~HelpWindowHost() = default;

    // Shows the help window, creating it on first use, and asks it for the page.
    virtual void showDynamicHelp(const QString& page, const QString& anchor) = 0;
    virtual bool isHelpOpen() const = 0;
    // Ends the help window; false when it refused because it was still busy.
    virtual bool endHelp() = 0;
    // The window shown while an archive is unpacked; null when there is none.
    virtual std::unique_ptr<UnpackProgress> showUnpackWindow(const QString& caption) = 0;
    // The browser engine's version text; empty when it cannot be read.
    virtual QString browserEngineVersion() const = 0;
};

// The host stays owned by the caller; nullptr makes help requests headless again.
void installHelpWindowHost(HelpWindowHost* host);
HelpWindowHost* currentHelpWindowHost();

// Shows a help page: dialogs pass their window name and an empty anchor
// ("frmSettingsActions" shows ActionSettingsDialog.htm), the help menu passes
// an empty page (the start topic). Never fails to the caller.
void showDynamicHelp(const QString& page, const QString& anchor);
// The context help of a window: its page, with the active control as anchor
// when that control sits directly on the window (else an empty anchor).
void showContextHelp(const QString& windowName, const QString& controlName);

// Help folder of a language: the data folder's "DynHilfe" (German) or "DynHelp".
QString helpFolderOf(Language language);
// The help folder of the current user-interface language.
QString currentHelpFolder();
// "Hilfe.zip" or "Help.zip".
QString helpArchiveNameOf(Language language);
// The current help folder's "index.html".
QString helpEntryPage();
inline const QString DefaultHelpTopic = QStringLiteral("Start.htm");

// Start-up: unpacks newer help archives from the install folder and checks
// the browser engine ("Init dynamic help"), then writes DynamicHelp.JS
// ("Create help JS"). Both run headless too. The caption titles the message
// about an unusable browser engine.
void initDynamicHelp(const QString& installFolder, const QString& windowCaption);
void createHelpJS();
// Unpacks and writes the help now when its entry page is not there yet, as
// when a first-run dialog asks for help before the start-up got to it.
void ensureHelpPresent();
// shutdown: ends the help window if it is open.
void endDynamicHelp();

// The browser engine check: passes when the version is unknown or new enough.
bool browserEngineUsable(const QString& version);
