#pragma once

#include <QString>
#include <QStringList>

// Access rights of the data files. At every start the files of each pattern
// are granted to the local users group with the icacls stand-in that ships
// beside the program; files that stay locked are reported and handed to
// Quillon, started with elevation.

// The security identifier of the local users group and full access.
inline const QString UsersGroupSid = QStringLiteral("S-1-5-32-545");
inline const QString FullAccessRights = QStringLiteral("f");

// The text in double quotes unless it already begins or ends with one.
QString quoteIfNeeded(const QString& text);

// A command-line text as the list of arguments a program receives: split at
// blanks; a double quote at the start of an argument runs it up to the next
// double quote that ends it (followed by a blank or the end), so a quoted
// path keeps its blanks and quotes inside it. The quotes are removed.
QStringList splitArguments(const QString& text);

// True when every pattern (separated by ";") was handled.
bool modifyAccessList(const QString& folder, const QString& patterns);
bool repairPatternAccess(const QString& folder, const QString& pattern, const QString& rights, bool replace,
                         const QString& sid, bool recurse, bool quiet, bool continueOnError, bool repair);

// The complete output of one icacls run, or "?" when it could not run.
QString runICACLS(const QString& arguments);
// The second number of the output (the failed files), -1 when there is none.
int countFailedFiles(const QString& output);

// Starts a program with the parameters (a command-line text) in its own
// folder without waiting for it. Elevated starts go through pkexec; without
// pkexec the start fails as a refused elevation does; failure then says why.
bool executeProcess(const QString& file, quintptr windowHandle, qint32 showMode, const QString& parameters,
                    bool elevate, QString* failure = nullptr);

// The access-restored lines of this start, taken once by start-up for the
// "UAC" log.
QStringList takeAccessRepairLog();
