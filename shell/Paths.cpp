#include "shell/Paths.h"

#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Instance.h"
#include "shell/Language.h"
#include "shell/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace {
QString g_programFolderOverride;
}

QString programFolder()
{
    if (!g_programFolderOverride.isEmpty())
        return g_programFolderOverride;
    return QCoreApplication::applicationDirPath();
}

void setProgramFolderForTests(const QString& folder) { g_programFolderOverride = folder; }

namespace {
QString installedBeside(const QString& programFolder, const char* relativeFolder)
{
    const QString folder = QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(relativeFolder));
    return QFileInfo(folder).isDir() ? folder : programFolder;
}
}  // namespace

QString helperProgramFolder() { return installedBeside(programFolder(), TALU_HELPER_FOLDER_FROM_PROGRAM); }

QString sharedDataFolder() { return sharedDataFolderOf(programFolder()); }

QString sharedDataFolderOf(const QString& programFolder)
{
    return installedBeside(programFolder, TALU_DATA_FOLDER_FROM_PROGRAM);
}

QString specialFolder(SpecialFolderId id)
{
    switch (id) {
    case SpecialFolderId::CommonAppData:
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

QString companyDataFolder() { return specialFolder(SpecialFolderId::CommonAppData) + QStringLiteral("/Kestrova GmbH"); }

QString programDataFolder() { return companyDataFolder() + QStringLiteral("/TALU") + instanceSuffix(); }

DataDir setProgramDataDir(const QString& name)
{
    DataDir result{programDataFolder() + QLatin1Char('/') + name, DataDirResult::Existing};
    try {
        if (folderExists(result.path))
            return result;
        const QString old = programFolder() + QLatin1Char('/') + name;
        if (folderExists(old) && renameFile(old, result.path)) {
            logMain(QStringLiteral("Moved folder ") + singleQuoted(old) + QStringLiteral(" to ")
                    + singleQuoted(result.path));
            result.result = DataDirResult::Moved;
            return result;
        }
        if (ensureFolder(result.path, true))
            result.result = DataDirResult::Created;
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Can't SetProgramDataDir ") + name, Error::fromException(e));
    }
    return result;
}

bool ensureFolder(const QString& path, bool logCreation)
{
    if (folderExists(path))
        return false;
    if (makeFolder(path, logCreation))
        return true;
    showFolderProblem(path, errno);
    return false;
}

bool makeFolder(const QString& path, bool logCreation)
{
    if (!QDir().mkdir(path))
        return false;
    if (logCreation)
        logMain(QStringLiteral("Unterverzeichnis ") + path + QStringLiteral(" angelegt"));
    return true;
}

void showFolderProblem(const QString& path, int errnoValue)
{
    const QString reason = localFileErrorText(QString::fromLocal8Bit(std::strerror(errnoValue)));
    // Also met while reports are handled (the export folder): no modal wait.
    currentFrontend().showNotice(
        translated(QStringLiteral("ACHTUNG !\r\nDas Verzeichnis '") + path
                       + QStringLiteral("' \r\nkann weder gefunden noch angelegt werden: ") + reason,
                   QStringLiteral("ATTENTION !\r\nThe folder '") + path
                       + QStringLiteral("' \r\ncan neither be found nor created: ") + reason),
        MessageStyle::Critical, QStringLiteral("TALU"));
}

QString expandPathMacros(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("$AppPath"), programFolder(), Qt::CaseInsensitive);
    out.replace(QStringLiteral("$AppDataPath"), programDataFolder(), Qt::CaseInsensitive);
    out.replace(QStringLiteral("$WinPath"), specialFolder(SpecialFolderId::Windows), Qt::CaseInsensitive);
    out.replace(QStringLiteral("$Win32Path"), specialFolder(SpecialFolderId::System), Qt::CaseInsensitive);
    return out;
}
