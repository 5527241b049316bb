#include "shell/help/DynamicHelp.h"

#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"
#include "shell/help/DynamicHelpScript.h"
#include "shell/help/HelpArchive.h"

#include <QFile>
#include <QSet>

namespace {
// Not owned. Whoever installs a host has to install nullptr before destroying it, as the functions
// here call through this pointer.
HelpWindowHost* g_host = nullptr;

constexpr int kMinimumEngineVersion = 6;

// Unpacks the archive of one language when the copy in its help folder is
// outdated. warnedFolders keeps a folder that cannot be made from being
// warned about twice.
void unpackLanguage(Language language, const QString& installFolder, QSet<QString>& warnedFolders)
{
    const QString archiveName = helpArchiveNameOf(language);
    const QString source = sharedDataFolderOf(installFolder) + QLatin1Char('/') + archiveName;
    if (!fileExists(source)) {
        logMain(QStringLiteral("Hilfe-Archiv ") + source + QStringLiteral(" nicht gefunden"));
        return;
    }
    const QString folder = helpFolderOf(language);
    if (warnedFolders.contains(folder))
        return;
    ensureFolder(folder, true);
    if (!folderExists(folder)) {
        warnedFolders.insert(folder);
        return;
    }
    const QString copy = folder + QLatin1Char('/') + archiveName;
    if (!isArchiveCopyOutdated(source, copy))
        return;
    if (const Status copied = copyArchive(source, copy); !copied) {
        reportFailure(QStringLiteral("Can't CheckForZippedHelp"), copied.error());
        return;
    }
    logMain(QLatin1Char('\'') + source + QStringLiteral("' nach '") + copy + QStringLiteral("' kopiert."));

    const QString caption = (language == Language::German ? QStringLiteral("Entpacke") : QStringLiteral("UnZipping"))
                            + QLatin1Char(' ') + copy;
    std::unique_ptr<UnpackProgress> window = g_host ? g_host->showUnpackWindow(caption) : nullptr;
    const UnzipResult result = unzipAll(copy, folder, [&window](int percent) {
        if (window)
            window->setProgress(percent);
    });
    window.reset();
    switch (result.outcome) {
    case UnzipResult::Outcome::Extracted:
        return;
    case UnzipResult::Outcome::PasswordProtected:
        reportError(QStringLiteral("Got no UnZip password for ") + copy);
        break;
    case UnzipResult::Outcome::Failed:
        if (!result.detail.isEmpty())
            logMain(QStringLiteral("Hilfe-Archiv ") + copy + QStringLiteral(" nicht entpackt: ") + result.detail);
        reportError(QStringLiteral("Can't UnZip ") + copy + QStringLiteral(", result $")
                    + QString::number(result.code, 16).toUpper());
        break;
    }
    // Without its copy the archive is tried again at the next start, so a
    // cause that has gone (a full disk) does not leave the help unpacked
    // until the next program version.
    QFile::remove(copy);
}

void showHelp(const QString& page, const QString& anchor, const QString& failure)
{
    try {
        if (g_host == nullptr) {
            logMain(QStringLiteral("Hilfe angefordert, ohne Fenster nicht angezeigt: ")
                    + (page.isEmpty() ? DefaultHelpTopic : page) + (anchor.isEmpty() ? QString() : QLatin1Char('#') + anchor));
            return;
        }
        g_host->showDynamicHelp(page, anchor);
    } catch (const std::exception& e) {
        reportFailure(failure, Error::fromException(e));
    }
}

void checkBrowserEngine(const QString& windowCaption)
{
    const QString version = g_host ? g_host->browserEngineVersion() : QString();
    if (browserEngineUsable(version))
        return;
    showMessage(QStringLiteral("Mit Ihrer Version von Qt WebEngine (") + version
                    + QStringLiteral(") kann die Hilfe nicht angezeigt werden !\r\nBitte aktualisieren Sie auf Qt WebEngine ")
                    + QString::number(kMinimumEngineVersion) + QStringLiteral(" !"),
                MessageStyle::Critical, windowCaption);
}
}  // namespace

void installHelpWindowHost(HelpWindowHost* host) { g_host = host; }

HelpWindowHost* currentHelpWindowHost() { return g_host; }

void showDynamicHelp(const QString& page, const QString& anchor)
{
    showHelp(page, anchor, QStringLiteral("Can't ShowDynamicHelp"));
}

void showContextHelp(const QString& windowName, const QString& controlName)
{
    showHelp(windowName, controlName, QStringLiteral("Can't ShowContextHelp"));
}

QString helpFolderOf(Language language)
{
    return programDataFolder() + (language == Language::German ? QStringLiteral("/DynHilfe") : QStringLiteral("/DynHelp"));
}

QString currentHelpFolder() { return helpFolderOf(currentLanguage()); }

QString helpArchiveNameOf(Language language)
{
    return language == Language::German ? QStringLiteral("Hilfe.zip") : QStringLiteral("Help.zip");
}

QString helpEntryPage() { return currentHelpFolder() + QStringLiteral("/index.html"); }

void initDynamicHelp(const QString& installFolder, const QString& windowCaption)
{
    try {
        if (g_host != nullptr && g_host->isHelpOpen())
            g_host->endHelp();
        QSet<QString> warnedFolders;
        const QString german = helpFolderOf(Language::German);
        ensureFolder(german, true);
        if (!folderExists(german))
            warnedFolders.insert(german);
        for (const Language language : {Language::German, Language::English})
            unpackLanguage(language, installFolder, warnedFolders);
        checkBrowserEngine(windowCaption);
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Can't InitCommonDynamicHelp"), Error::fromException(e));
    }
}

void createHelpJS()
{
    // Both languages' folders get the script, so a language switch at run
    // time shows this installation's paths too.
    const HelpScriptValues values = currentHelpScriptValues();
    writeDynamicHelpScript(currentHelpFolder(), values);
    const Language other = currentLanguage() == Language::German ? Language::English : Language::German;
    if (folderExists(helpFolderOf(other)))
        writeDynamicHelpScript(helpFolderOf(other), values);
}

void ensureHelpPresent()
{
    if (fileExists(helpEntryPage()))
        return;
    initDynamicHelp(readPathSetting(ShellKeys::InstallPath, programFolder()), QStringLiteral("TALU"));
    createHelpJS();
}

void endDynamicHelp()
{
    if (g_host != nullptr && g_host->isHelpOpen())
        g_host->endHelp();
}

bool browserEngineUsable(const QString& version)
{
    if (version.trimmed().isEmpty())
        return true;
    int digits = 0;
    const QString text = version.trimmed();
    while (digits < text.size() && text.at(digits).isDigit())
        ++digits;
    return text.left(digits).toInt() >= kMinimumEngineVersion;
}
