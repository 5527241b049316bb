#include "actions/ChangeActionRunner.h"

#include "actions/BatchFiles.h"
#include "actions/DeviceTableExport.h"
#include "actions/EnvironmentVariables.h"
#include "actions/SoundPlayer.h"
#include "actions/SpeechVoice.h"
#include "register/DeviceTable.h"
#include "register/ExpandPlaceholders.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Frontend.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Paths.h"

QString ActionPathFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString EnvVariableName(const DeviceEntry& entry, const QString& nameTemplate)
{
    QString name = ExpandPlaceholders(entry, nameTemplate);
    name.remove(QLatin1Char(' '));
    return name;
}

ChangeActionRunner::ChangeActionRunner(const DeviceTable& table) : m_table(table) {}

void ChangeActionRunner::LoadSettings() { m_settings = LoadActionSettings(); }

bool ChangeActionRunner::DoChangeActions(const DeviceEntry& entry, bool fromDatabase)
{
    m_csvDue = m_csvDue || m_settings.ExportCSV;
    m_htmlDue = m_htmlDue || m_settings.ExportHTML;
    if (m_settings.UpdateBat)
        UpdateBatches(entry, m_settings.UpdateBatPattern);
    if (m_settings.UpdateEnvVars) {
        const DeviceEntry safe = SingleLineEntry(entry);
        SetEnvVariable(EnvVariableName(safe, m_settings.EnvVarNames),
                       ExpandPlaceholders(safe, m_settings.EnvVarValues), EnvScope::System);
    }
    if (fromDatabase)
        return true;
    if (m_settings.Beep) {
        ++m_beeps;
        CurrentFrontend().beep();
    }
    if (m_settings.PlaySound)
        PlayWavFile(m_settings.SoundFile, false);
    if (m_settings.Speak)
        ::Speak(ExpandPlaceholders(entry, m_settings.SpeakPattern), m_settings.Voice, m_settings.Rate,
                m_settings.Volume);
    return true;
}

void ChangeActionRunner::RunPendingExports()
{
    const Language language = CurrentLanguage();
    if (m_csvDue)
        exportTo(m_csv, m_settings.ExportCSVPath, DeviceTableCsv(m_table, language));
    if (m_htmlDue)
        exportTo(m_html, m_settings.ExportHTMLPath, DeviceTableHtml(m_table, language));
    m_csvDue = false;
    m_htmlDue = false;
}

void ChangeActionRunner::exportTo(ExportTarget& target, const QString& path, const QByteArray& bytes)
{
    const QString folder = ActionPathFolder(path);
    if (!folder.isEmpty() && !FolderExists(folder)) {
        const QString problem = QStringLiteral("folder ") + folder;
        if (target.problem == problem)
            return;  // shown already; the next report would fail the same way
        target.problem = problem;
        if (!EnsureFolder(folder, true))
            return;
        target.problem.clear();
    }
    QString error;
    if (ReplaceFileAtomically(path, bytes, &error)) {
        target.problem.clear();
        return;
    }
    const QString problem = QStringLiteral("file ") + path + QLatin1Char(' ') + error;
    if (target.problem == problem)
        return;
    target.problem = problem;
    ReportFileError(QStringLiteral("der Datei ") + path, error);
}
