#include "app/StartChecks.h"

#include "app/SettingsCheck.h"
#include "platform/InstanceLock.h"
#include "platform/SystemInfo.h"
#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/CurrentFrontend.h"
#include "shell/Files.h"
#include "shell/Instance.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"
#include "shell/TimeText.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// No file is required at present; the check stays so a packaging change
// that adds one is caught at start.
const QString kRequiredFiles;

QString programKeyPath(int number)
{
    return QStringLiteral("HKCU\\Software\\Kestrova GmbH\\TALU") + instanceSuffixOf(number) + QLatin1Char('\\');
}

// The language chosen for another instance, else the system's (English
// when it is English, German otherwise). Until this instance's own settings
// are open, the first instance's choice holds.
Language languageOfInstance(int number)
{
    const OtherInstanceSetting stored =
        readOtherInstanceSetting(programKeyPath(number) + otherInstanceKeyPath(ShellKeys::Language));
    if (stored.found)
        return stored.text.trimmed() == QLatin1String("1") ? Language::English : Language::German;
    return systemLanguage();
}

// Shows the message that ends the start and keeps it for standard error.
void endStart(StartValues& values, const QString& text, MessageStyle style, const QString& title, int seconds = 0)
{
    values.endReason = text;
    showMessage(text, style, title, seconds);
}

// Why no file can be made in the folder; empty when one can.
QString folderWriteProblem(const QString& folder)
{
    QDir().mkpath(folder);
    QTemporaryFile probe(folder + QStringLiteral("/.write-check-XXXXXX"));
    return probe.open() ? QString() : probe.errorString();
}
}  // namespace

QString versionText(const QString& fileVersion)
{
    const QStringList parts = fileVersion.split(QLatin1Char('.'));
    auto part = [&](int i) { return QString::number(parts.value(i).toInt()); };
    return part(0) + QLatin1Char('.') + part(1) + QLatin1Char('.') + part(3);
}

QString appTitleVersionOf(const QString& versionText)
{
    QString text = QStringLiteral("TALU") + QStringLiteral(" Version ") + versionText + QStringLiteral(" deutsch");
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}

qint64 secondsSinceLastStop(int number, const QDateTime& now)
{
    const OtherInstanceSetting stop = readOtherInstanceSetting(programKeyPath(number) + otherInstanceKeyPath(ShellKeys::LastStop));
    if (!stop.found)
        return 86400;
    const QDateTime when = parseRegional(stop.text);
    return when.isValid() ? when.secsTo(now) : 86400;
}

bool readStartInstanceAutomatically(int number)
{
    const OtherInstanceSetting value =
        readOtherInstanceSetting(programKeyPath(number) + otherInstanceKeyPath(ShellKeys::StartInstanceAutomatically));
    return value.found && parseBool(value.text);
}

Language startLanguage()
{
    const NumberReading stored = readNumber(ShellKeys::Language);
    if (!stored.text.isEmpty())
        return stored.used == 1 ? Language::English : Language::German;
    return systemLanguage();
}

int applicationStart(const Clock& clock, InstanceLock& lock, AccessRightsCheck* rights, StartValues& values)
{
    using namespace StartResult;
    try {
        // 2. Language of the message-box footers until the stored one is applied.
        setCurrentLanguage(languageOfInstance(1));

        // 3.-5. Instance number.
        const int number = lock.acquireFreeNumber();
        if (number == 0) {
            endStart(values,
                     translated(QStringLiteral("TALU kann nicht noch ein weiteres Mal gestartet werden !"),
                                QStringLiteral("TALU cannot be started once more: three instances are running already !")),
                     MessageStyle::Warning, QStringLiteral("TALU"));
            return NoFreeInstance;
        }
        if (number > 1) {
            if (secondsSinceLastStop(number, clock.now()) < 2) {
                lock.release();
                values.endReason = translated(QStringLiteral("Instanz %1 wurde vor weniger als 2 Sekunden beendet."),
                                              QStringLiteral("Instance %1 stopped less than 2 seconds ago."))
                                       .arg(number);
                return RestartTooSoon;
            }
            if (!readStartInstanceAutomatically(number)) {
                // The box closes itself after 10 s with No: an unattended
                // start does not become a further instance.
                const QString question =
                    translated(QStringLiteral("TALU läuft bereits.") + kCrLf + QStringLiteral("Möchten Sie TALU ein ")
                                   + QString::number(number) + QStringLiteral(". Mal starten ?"),
                               QStringLiteral("TALU is already running.") + kCrLf
                                   + QStringLiteral("Do you want to start TALU for the ")
                                   + (number == 2 ? QStringLiteral("2nd") : QStringLiteral("3rd"))
                                   + QStringLiteral(" time ?"));
                const MessageAnswer answer =
                    showMessage(question, MessageStyle::Question | MessageStyle::YesNo, QStringLiteral("TALU"), 10);
                if (answer != MessageAnswer::Yes) {
                    lock.release();
                    values.endReason = translated(QStringLiteral("Instanz %1 wurde nicht gestartet: TALU läuft bereits."),
                                                  QStringLiteral("Instance %1 not started: TALU is already running."))
                                           .arg(number);
                    return FurtherInstanceDeclined;
                }
            }
        }

        // 6. Identity of this instance.
        setInstanceNumber(number);
        values.captionText = QStringLiteral("Talu") + instanceSuffix();

        // 7. Regional pattern, 8. clock.
        regionalDateTimePattern();
        if (clock.now().date() < QDate(2023, 11, 24)) {
            endStart(values,
                     translated(QStringLiteral("Bitte stellen Sie Datum und Uhrzeit auf einen gültigen Wert !"),
                                QStringLiteral("Please set the date and time to a valid value !")),
                     MessageStyle::Critical, values.captionText);
            return ClockInvalid;
        }

        // 9. Settings store.
        initSettingsStore(instanceSuffix());
        if (!openSettingsStore()) {
            values.endReason = translated(QStringLiteral("Die Einstellungsdatei %1 kann nicht geschrieben werden."),
                                          QStringLiteral("The settings file %1 cannot be written."))
                                   .arg(settingsFilePath());
            return SettingsNotWritable;
        }
        setCurrentLanguage(startLanguage());

        // 10. Data folders. The shared data folder may not exist yet on a new
        // account. Without a folder that takes files nothing of the run could
        // be kept (logs, database, pending reports).
        const QString dataProblem = folderWriteProblem(programDataFolder());
        if (!dataProblem.isEmpty()) {
            const QString reason = localFileErrorText(dataProblem);
            endStart(values,
                     translated(QStringLiteral("Im Datenverzeichnis %1 können keine Dateien angelegt werden: %2.")
                                    + kCrLf + QStringLiteral("TALU legt dort Protokolle und die Datenbank ab. Bitte "
                                                             "machen Sie es beschreibbar und starten Sie TALU erneut."),
                                QStringLiteral("No file can be created in the data folder %1: %2.") + kCrLf
                                    + QStringLiteral("TALU keeps its logs and the database there. Please make it "
                                                     "writable and start TALU again."))
                         .arg(programDataFolder(), reason),
                     MessageStyle::Critical, values.captionText);
            return DataFolderNotWritable;
        }

        // 11.-14. Install folder, current directory, required files.
        values.installFolder = readPathSetting(ShellKeys::InstallPath, programFolder());
        QDir::setCurrent(programFolder());
        QStringList missing;
        for (const QString& entry : kRequiredFiles.split(QRegularExpression(QStringLiteral("[ \r\n]+")),
                                                         Qt::SkipEmptyParts)) {
            const QString path = expandPathMacros(entry);
            if (!fileExists(path))
                missing << path;
        }
        if (!missing.isEmpty()) {
            endStart(values,
                     translated(QStringLiteral("TALU kann nicht gestartet werden, weil folgende Datei(en) nicht "
                                               "gefunden wurden: "),
                                QStringLiteral("TALU cannot be started because these files were not found: "))
                         + kCrLf + kCrLf + missing.join(kCrLf),
                     MessageStyle::Critical,
                     translated(QStringLiteral("TALU (gestartet im Verzeichnis "),
                                QStringLiteral("TALU (started in the folder "))
                         + QDir::currentPath() + QLatin1Char(')'),
                     30);
            return FilesOrRightsMissing;
        }
        writeSetting(ShellKeys::InstallPath, values.installFolder + QLatin1Char('/') + QCoreApplication::applicationName());

        // 15.-16. Main log name, version, computer name.
        LogConfig config = loggingConfig();
        config.mainLogName = QStringLiteral("TALU");
        config.internalLogName = QStringLiteral("Internal") + instanceSuffix();
        values.versionText = versionText(QStringLiteral(TALU_VERSION_TEXT));
        values.appTitleVersion = appTitleVersionOf(values.versionText);
        values.computerName = computerName();
        config.appTitleVersion = values.appTitleVersion;
        config.computerName = values.computerName;
        // The archive is capped, so a flood of log lines cannot fill the disk.
        config.archiveLimitBytes = qMax<qint64>(0, readSetting(ShellKeys::LogArchiveMaxMB)) * 1024 * 1024;
        configureLogging(config);

        // 17.-18. Caption and start count.
        values.captionText = readSetting(ShellKeys::Caption, values.captionText);
        values.startCount = readSetting(ShellKeys::Starts) + 1;
        writeSetting(ShellKeys::Starts, values.startCount);

        // 19. Access rights of the data files: logs, the local database file
        // and the help script.
        if (rights != nullptr && !rights->checkAndRepair(programDataFolder(), QStringLiteral("*.log;*.db;*.JS"))) {
            values.endReason = translated(QStringLiteral("Die Zugriffsrechte der Dateien in %1 konnten nicht "
                                                         "eingerichtet werden."),
                                          QStringLiteral("The access rights of the files in %1 could not be set up."))
                                   .arg(programDataFolder());
            return FilesOrRightsMissing;
        }

        // 20.-24. Log folders and the first lines of the main log.
        // Until the log folder exists a log line would pop up as a message box;
        // its creation is logged below, once the main log can take it.
        LogConfig quiet = config;
        quiet.mainLogName.clear();
        configureLogging(quiet);
        const DataDir logs = setProgramDataDir(QStringLiteral("Log-Dateien"));
        const DataDir archive = setProgramDataDir(QStringLiteral("Log-Dateien/Archiv"));
        values.logFolder = logs.path;
        values.archiveFolder = archive.path;
        config.logFolder = logs.path;
        config.archiveFolder = archive.path;
        configureLogging(config);
        writeLogHeader(config.mainLogName, QStringLiteral("Haupt-Log"));
        logMain(QStringLiteral("TALU zum") + QLatin1Char(' ') + QString::number(values.startCount)
                + QStringLiteral(". Mal gestartet") + QLatin1Char(' ') + QLatin1Char('(') + values.versionText
                + QStringLiteral(" deutsch") + QStringLiteral(", ") + oSDescription() + QLatin1Char(')'));
        if (logs.result == DataDirResult::Created)
            logMain(QStringLiteral("Unterverzeichnis ") + logs.path + QStringLiteral(" angelegt"));
        if (rights != nullptr) {
            for (const QString& message : rights->takeBufferedMessages())
                writeLog(QStringLiteral("UAC"), message);
        }

        // 25. Stored numbers and addresses, told in the language of the run.
        const Language systemLanguage = currentLanguage();
        setCurrentLanguage(startLanguage());
        const SettingsCheck settings = checkStoredSettings();
        if (!settings.findings.isEmpty()) {
            const QString message = settingsCheckMessage(settings);
            showMessage(message, settings.fatal ? MessageStyle::Critical : MessageStyle::Warning, values.captionText);
            if (settings.fatal)
                values.endReason = message;
        }
        setCurrentLanguage(systemLanguage);
        if (settings.fatal)
            return SettingInvalid;
        return Passed;
    } catch (const std::exception& e) {
        values.endReason = QString::fromLocal8Bit(e.what());
        return UnexpectedFailure;
    }
}
