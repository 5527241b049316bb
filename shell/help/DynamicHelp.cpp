/*
 * Brings the help files of both languages into the data folder and passes help requests on to
 * whatever window host is installed. At start-up InitDynamicHelp unpacks outdated archives and
 * checks the browser engine, then CreateHelpJS writes the script into the folders this made.
 * EnsureHelpPresent runs the same two steps on demand. All window work goes through one shared
 * host pointer, and each use tests it for null because the program may run without windows.
 */
#include "shell/help/DynamicHelp.h"

#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Frontend.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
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
    const QString archiveName = HelpArchiveNameOf(language);
    const QString source = installFolder + QLatin1Char('/') + archiveName;
    if (!FileExists(source)) {
        LogMain(QStringLiteral("Hilfe-Archiv ") + source + QStringLiteral(" nicht gefunden"));
        return;
    }
    const QString folder = HelpFolderOf(language);
    // The folder already failed once in this run, so EnsureFolder and its warning are skipped.
    if (warnedFolders.contains(folder))
        return;
    EnsureFolder(folder, true);
    if (!FolderExists(folder)) {
        warnedFolders.insert(folder);
        return;
    }
    const QString copy = folder + QLatin1Char('/') + archiveName;
    // The archive copy kept beside the unpacked files doubles as the mark that this archive has
    // been unpacked; while it is up to date nothing is done.
    if (!IsArchiveCopyOutdated(source, copy))
        return;
    if (!CopyArchive(source, copy)) {
        ReportError(QStringLiteral("Can't CheckForZippedHelp") + ErrorSuffix(QStringLiteral(": ")));
        return;
    }
    LogMain(QLatin1Char('\'') + source + QStringLiteral("' nach '") + copy + QStringLiteral("' kopiert."));

    const QString caption = (language == Language::German ? QStringLiteral("Entpacke") : QStringLiteral("UnZipping"))
                            + QLatin1Char(' ') + copy;
    // Stays null without a host or when the host has no such window; the progress callback then
    // does nothing.
    std::unique_ptr<UnpackProgress> window = g_host ? g_host->ShowUnpackWindow(caption) : nullptr;
    const UnzipResult result = UnzipAll(copy, folder, [&window](int percent) {
        if (window)
            window->setProgress(percent);
    });
    // Destroys the progress window before the outcome is handled, so it is gone when an error is
    // reported.
    window.reset();
    // Only Extracted returns and thereby keeps the copy. The other outcomes break out to the
    // removal below.
    switch (result.outcome) {
    case UnzipResult::Outcome::Extracted:
        return;
    case UnzipResult::Outcome::PasswordProtected:
        ReportError(QStringLiteral("Got no UnZip password for ") + copy);
        break;
    case UnzipResult::Outcome::Failed:
        if (!result.detail.isEmpty())
            LogMain(QStringLiteral("Hilfe-Archiv ") + copy + QStringLiteral(" nicht entpackt: ") + result.detail);
        // The code is shown in upper-case hexadecimal after the "$": 26 appears as $1A.
        ReportError(QStringLiteral("Can't UnZip ") + copy + QStringLiteral(", result $")
                    + QString::number(result.code, 16).toUpper());
        break;
    }
    // Without its copy the archive is tried again at the next start, so a
    // cause that has gone (a full disk) does not leave the help unpacked
    // until the next program version.
    QFile::remove(copy);
}

// Common path of page help and context help; failure is the text that starts the error report.
// Standard exceptions end here, so a failing help window does not disturb the dialog that asked.
// Without a host the request is logged as "page#anchor", with an empty page shown as the start
// topic.
void showHelp(const QString& page, const QString& anchor, const QString& failure)
{
    try {
        if (g_host == nullptr) {
            LogMain(QStringLiteral("Hilfe angefordert, ohne Fenster nicht angezeigt: ")
                    + (page.isEmpty() ? DefaultHelpTopic : page) + (anchor.isEmpty() ? QString() : QLatin1Char('#') + anchor));
            return;
        }
        g_host->ShowDynamicHelp(page, anchor);
    } catch (const std::exception& e) {
        RaiseException(e);
        ReportError(failure + ErrorSuffix(QStringLiteral(": ")));
    }
}

void checkBrowserEngine(const QString& windowCaption)
{
    // Without a host the version is empty, which counts as usable, so a headless run gets no
    // message.
    const QString version = g_host ? g_host->browserEngineVersion() : QString();
    if (BrowserEngineUsable(version))
        return;
    ShowMessage(QStringLiteral("Mit Ihrer Version von Qt WebEngine (") + version
                    + QStringLiteral(") kann die Hilfe nicht angezeigt werden !\r\nBitte aktualisieren Sie auf Qt WebEngine ")
                    + QString::number(kMinimumEngineVersion) + QStringLiteral(" !"),
                MsgBox::Critical, windowCaption);
}
}  // namespace

void InstallHelpWindowHost(HelpWindowHost* host) { g_host = host; }

HelpWindowHost* CurrentHelpWindowHost() { return g_host; }

void ShowDynamicHelp(const QString& page, const QString& anchor)
{
    showHelp(page, anchor, QStringLiteral("Can't ShowDynamicHelp"));
}

void ShowContextHelp(const QString& windowName, const QString& controlName)
{
    showHelp(windowName, controlName, QStringLiteral("Can't ShowContextHelp"));
}

QString HelpFolderOf(Language language)
{
    return ProgramDataFolder() + (language == Language::German ? QStringLiteral("/DynHilfe") : QStringLiteral("/DynHelp"));
}

QString CurrentHelpFolder() { return HelpFolderOf(CurrentLanguage()); }

QString HelpArchiveNameOf(Language language)
{
    return language == Language::German ? QStringLiteral("Hilfe.zip") : QStringLiteral("Help.zip");
}

QString HelpEntryPage() { return CurrentHelpFolder() + QStringLiteral("/index.html"); }

void InitDynamicHelp(const QString& installFolder, const QString& windowCaption)
{
    try {
        if (g_host != nullptr && g_host->isHelpOpen())
            g_host->EndHelp();
        // The German folder is tried before the loop, whether or not its archive exists. If it
        // cannot be made, its entry here stops unpackLanguage from trying and warning again.
        QSet<QString> warnedFolders;
        const QString german = HelpFolderOf(Language::German);
        EnsureFolder(german, true);
        if (!FolderExists(german))
            warnedFolders.insert(german);
        for (const Language language : {Language::German, Language::English})
            unpackLanguage(language, installFolder, warnedFolders);
        checkBrowserEngine(windowCaption);
    } catch (const std::exception& e) {
        RaiseException(e);
        ReportError(QStringLiteral("Can't InitCommonDynamicHelp") + ErrorSuffix(QStringLiteral(": ")));
    }
}

void CreateHelpJS()
{
    // Both languages' folders get the script, so a language switch at run
    // time shows this installation's paths too.
    const HelpScriptValues values = CurrentHelpScriptValues();
    WriteDynamicHelpScript(CurrentHelpFolder(), values);
    const Language other = CurrentLanguage() == Language::German ? Language::English : Language::German;
    // The values were collected once, so both scripts carry the same creation time. The other
    // language is written only if its folder exists, while the current folder is always tried and
    // a failure there is reported.
    if (FolderExists(HelpFolderOf(other)))
        WriteDynamicHelpScript(HelpFolderOf(other), values);
}

void EnsureHelpPresent()
{
    if (FileExists(HelpEntryPage()))
        return;
    // The order matters: unpacking creates the help folder that the script is then written into.
    // InitDynamicHelp reports standard exceptions itself, so the script is attempted even after a
    // failed unpacking.
    InitDynamicHelp(GetPathSetting(QStringLiteral("Install"), ProgramFolder()), QStringLiteral("TALU"));
    CreateHelpJS();
}

void EndDynamicHelp()
{
    if (g_host != nullptr && g_host->isHelpOpen())
        g_host->EndHelp();
}

bool BrowserEngineUsable(const QString& version)
{
    // An unknown version passes, so a failed query does not produce a false warning.
    if (version.trimmed().isEmpty())
        return true;
    int digits = 0;
    const QString text = version.trimmed();
    // Only the leading digits count, that is the major version: "6.5.2" gives 6 and passes,
    // "5.15.2" gives 5 and fails. Text without a leading digit converts to 0 and fails too.
    while (digits < text.size() && text.at(digits).isDigit())
        ++digits;
    return text.left(digits).toInt() >= kMinimumEngineVersion;
}
