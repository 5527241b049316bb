#pragma once

#include <QString>

enum class SpecialFolderId { CommonAppData, Windows, System };

// The folder of the running program file.
QString ProgramFolder();
// For tests and tools that run the core outside the program's folder.
void SetProgramFolderForTests(const QString& folder);

QString SpecialFolder(SpecialFolderId id);
// Common application data + "/Kestrova GmbH/TALU" + instance suffix.
QString ProgramDataFolder();
QString CompanyDataFolder();

enum class DataDirResult { Existing, Created, Moved };
struct DataDir {
    QString path;
    DataDirResult result = DataDirResult::Existing;
};
// The data folder's subfolder of that name; an old one beside the program is moved in.
DataDir SetProgramDataDir(const QString& name);

// Creates one level; returns whether it was created now. Shows a message when it cannot.
bool EnsureFolder(const QString& path, bool logCreation);

// "$AppPath", "$AppDataPath", "$WinPath", "$Win32Path", case-insensitive.
QString ExpandPathMacros(const QString& text);
