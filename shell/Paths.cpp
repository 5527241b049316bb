/*
 * Works out the program's folders and creates or moves data folders below them. The data folder is
 * put together from the platform's data location, a company level and a program level ending in
 * the instance suffix, so the instance number has to be set before the first path is asked for.
 * Paths are computed anew on each call.
 */
#include "shell/Paths.h"

#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Frontend.h"
#include "shell/Instance.h"
#include "shell/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
QString g_programFolderOverride;
}

QString ProgramFolder()
{
    // An empty override counts as not set, so setting an empty text brings back the real folder.
    if (!g_programFolderOverride.isEmpty())
        return g_programFolderOverride;
    return QCoreApplication::applicationDirPath();
}

void SetProgramFolderForTests(const QString& folder) { g_programFolderOverride = folder; }

QString SpecialFolder(SpecialFolderId id)
{
    switch (id) {
    case SpecialFolderId::CommonAppData:
        // On Linux this is normally a folder of the user, not one shared by the machine.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // There is no Windows folder here; the system's own program folders take
    // its place for the "$WinPath" and "$Win32Path" macros.
    case SpecialFolderId::Windows:
        return QStringLiteral("/usr");
    case SpecialFolderId::System:
        return QStringLiteral("/usr/bin");
    }
    return {};
}

QString CompanyDataFolder() { return SpecialFolder(SpecialFolderId::CommonAppData) + QStringLiteral("/Kestrova GmbH"); }

QString ProgramDataFolder() { return CompanyDataFolder() + QStringLiteral("/TALU") + InstanceSuffix(); }

DataDir SetProgramDataDir(const QString& name)
{
    DataDir result{ProgramDataFolder() + QLatin1Char('/') + name, DataDirResult::Existing};
    try {
        if (FolderExists(result.path))
            return result;
        const QString old = ProgramFolder() + QLatin1Char('/') + name;
        // A failed move does not end the call: control goes on and creates an empty folder under
        // the new path.
        if (FolderExists(old) && RenameFile(old, result.path)) {
            LogMain(QStringLiteral("Moved folder ") + SingleQuoted(old) + QStringLiteral(" to ")
                    + SingleQuoted(result.path));
            result.result = DataDirResult::Moved;
            return result;
        }
        if (EnsureFolder(result.path, true))
            result.result = DataDirResult::Created;
    } catch (const std::exception& e) {
        RaiseException(e);
        ReportError(QStringLiteral("Can't SetProgramDataDir ") + name + ErrorSuffix(QStringLiteral(": ")));
    }
    return result;
}

bool EnsureFolder(const QString& path, bool logCreation)
{
    if (FolderExists(path))
        return false;
    // mkdir makes no missing parents, so the data folder itself must exist before a subfolder is
    // asked for.
    if (QDir().mkdir(path)) {
        if (logCreation)
            LogMain(QStringLiteral("Unterverzeichnis ") + path + QStringLiteral(" angelegt"));
        return true;
    }
    ShowMessage(QStringLiteral("ACHTUNG !\r\nDas Verzeichnis '") + path
                    + QStringLiteral("' \r\nkann weder gefunden noch angelegt werden !"),
                MsgBox::Critical, QStringLiteral("TALU"));
    return false;
}

QString ExpandPathMacros(const QString& text)
{
    QString out = text;
    // Each pass scans the result of the one before. No macro name is the beginning of another, so
    // an earlier pass cannot cut a later name short.
    out.replace(QStringLiteral("$AppPath"), ProgramFolder(), Qt::CaseInsensitive);
    out.replace(QStringLiteral("$AppDataPath"), ProgramDataFolder(), Qt::CaseInsensitive);
    out.replace(QStringLiteral("$WinPath"), SpecialFolder(SpecialFolderId::Windows), Qt::CaseInsensitive);
    out.replace(QStringLiteral("$Win32Path"), SpecialFolder(SpecialFolderId::System), Qt::CaseInsensitive);
    return out;
}
