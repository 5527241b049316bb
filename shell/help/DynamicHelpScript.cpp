#include "shell/help/DynamicHelpScript.h"

#include "shell/ErrorReport.h"
#include "shell/FileReplace.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"
#include "shell/TimeText.h"

#include <QDir>
#include <QFile>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// A value inside a single-quoted script string. Beyond the backslashes, a
// quote or a line break in a folder name would end the string early.
QString scriptString(const QString& value)
{
    // C:\Data becomes C:\\Data, which the script engine reads back as the original path. The 8
    // extra characters leave room for a few escapes before the string has to grow.
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\''))
            out += QStringLiteral("\\'");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// The name gets the prefix "str": DirExport with the value /x gives strDirExport: '/x' and a
// comma. The last entry of the object is written without the comma.
QString valueLine(const QString& name, const QString& value, bool last = false)
{
    return QStringLiteral("    str") + name + QStringLiteral(": '") + scriptString(value) + QLatin1Char('\'')
           + (last ? QString() : QStringLiteral(","));
}

// The separator between the data folder and a subfolder, as a script string.
QString separatorLiteral() { return QDir::separator() == QLatin1Char('\\') ? QStringLiteral("\"\\\\\"") : QStringLiteral("\"/\""); }
}  // namespace

HelpScriptValues currentHelpScriptValues()
{
    HelpScriptValues values;
    const QString dataFolder = programDataFolder();
    values.batchFolder = dataFolder + QStringLiteral("/Bat");
    values.batchPattern = readSetting(ShellKeys::UpdateBatPath, values.batchFolder + QStringLiteral("/<DeviceName>*.bat"));
    values.databaseFolder = dataFolder + QStringLiteral("/DB");
    values.exportFolder = dataFolder + QStringLiteral("/Export");
    values.programFolder = programFolder();
    values.programDataFolder = dataFolder;
    values.generated = nowText(false);
    return values;
}

QString dynamicHelpScriptText(const HelpScriptValues& values)
{
    const QStringList lines{
        QStringLiteral("// Diese Datei wurde vom Programm TALU erzeugt, um das Hilfe-System an die Installation bzw. "
                       "das angeschlossene Gerät anzupassen."),
        QStringLiteral("// Bitte editieren oder löschen Sie diese Datei nicht, da sonst das Hilfe-System für TALU "
                       "nicht ordnungsgemäß funktioniert !"),
        QStringLiteral("// Erzeugt: ") + values.generated,
        QString(),
        QStringLiteral("var sDynHelp = {"),
        valueLine(QStringLiteral("DirBatchFiles"), values.batchFolder),
        valueLine(QStringLiteral("DirBatchPattern"), values.batchPattern),
        valueLine(QStringLiteral("DirDataBase"), values.databaseFolder),
        valueLine(QStringLiteral("DirExport"), values.exportFolder),
        QString(),
        valueLine(QStringLiteral("ProgramPath"), values.programFolder),
        valueLine(QStringLiteral("ProgramDataPath"), values.programDataFolder),
        valueLine(QStringLiteral("Generated"), values.generated, true),
        QStringLiteral("    }"),
        QString(),
        QString(),
        QStringLiteral("function WritePath(strPath)"),
        QStringLiteral("{"),
        // Every "<" and ">", not only the first: a batch pattern has several.
        QStringLiteral("  strPath = strPath.replace(/</g,\"&lt;\")"),
        QStringLiteral("  strPath = strPath.replace(/>/g,\"&gt;\")"),
        QStringLiteral("  document.write(\"<font color=&quot;#009900&quot;>\" + strPath + \"</font>\");"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("function WriteProgramDataPath(strDirectory)"),
        QStringLiteral("{"),
        QStringLiteral("  WritePath(sDynHelp.strProgramDataPath+") + separatorLiteral() + QStringLiteral("+strDirectory);"),
        QStringLiteral("}"),
        QString(),
    };
    return lines.join(kCrLf) + kCrLf;
}

bool writeDynamicHelpScript(const QString& folder, const HelpScriptValues& values)
{
    const QString text = dynamicHelpScriptText(values);
    if (folder.isEmpty()) {
        // No file to write into: every piece is turned away.
        for (const QString& piece : text.split(kCrLf))
            reportError(QStringLiteral("Can't append string '") + piece + QStringLiteral("' to Help JS file !"));
        return false;
    }
    const QString path = folder + QStringLiteral("/DynamicHelp.JS");
    if (QFile::exists(path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QFile::remove(path);
    }
    // One write for the whole text: a folder that cannot be written gives one
    // report, not one per line.
    const Status written = replaceFile(path, (text + kCrLf).toUtf8());
    if (!written) {
        reportFailure(QStringLiteral("Can't CreateHelpJS ") + path, written.error());
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    return true;
}
