#pragma once

#include <QString>

// The installation's values that the help pages read from DynamicHelp.JS.
struct HelpScriptValues {
    QString batchFolder;
    QString batchPattern;
    QString databaseFolder;
    QString exportFolder;
    QString programFolder;
    QString programDataFolder;
    QString generated;  // the regional time stamp of the file's creation
};

// This installation's values, generated now.
HelpScriptValues currentHelpScriptValues();

// The complete text of DynamicHelp.JS, lines ended by CR LF.
QString dynamicHelpScriptText(const HelpScriptValues& values);

// Replaces folder/DynamicHelp.JS with the text and makes it read-only.
// Reports and returns false when it cannot.
bool writeDynamicHelpScript(const QString& folder, const HelpScriptValues& values);
