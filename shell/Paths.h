#pragma once

#include <QString>

enum class SpecialFolderId { CommonAppData, Windows, System };

// The folder of the running program file.
QString programFolder();
// For tests and tools that run the core outside the program's folder.
void setProgramFolderForTests(const QString& folder);

// Where the installed layout keeps what ships with the program: the helper
// programs that are no commands (icacls stand-in, Quillon) and the data files
// (help archives, the sound). Both fall back to the program's own folder, as
// in the build tree, when the installed folder is not there.
QString helperProgramFolder();
QString sharedDataFolder();
// The same for a program installed in that folder.
QString sharedDataFolderOf(const QString& programFolder);

QString specialFolder(SpecialFolderId id);
// Common application data + "/Kestrova GmbH/TALU" + instance suffix.
QString programDataFolder();
QString companyDataFolder();

enum class DataDirResult { Existing, Created, Moved };
struct DataDir {
    QString path;
    DataDirResult result = DataDirResult::Existing;
};
// The data folder's subfolder of that name; an old one beside the program is moved in.
DataDir setProgramDataDir(const QString& name);

// Creates one level; returns whether it was created now. Shows a message when it cannot.
bool ensureFolder(const QString& path, bool logCreation);
// The two halves of ensureFolder: creating one level without a message, and
// the message (without a modal wait) that it cannot be, with the reason.
bool makeFolder(const QString& path, bool logCreation);
void showFolderProblem(const QString& path, int errnoValue);

// "$AppPath", "$AppDataPath", "$WinPath", "$Win32Path", case-insensitive.
QString expandPathMacros(const QString& text);
