#include "shell/AccessRights.h"

#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Language.h"
#include "shell/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include <climits>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
// Each entry ends with a null character, which cannot occur in a file path and so separates the
// entries reliably.
QString g_accessRepairLog;

// The icacls stand-in and Quillon ship together with the program.
QString besideProgram(const QString& name) { return helperProgramFolder() + QLatin1Char('/') + name; }

bool isLineSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}
}  // namespace

QString quoteIfNeeded(const QString& text)
{
    if (text.startsWith(QLatin1Char('"')) || text.endsWith(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QStringList splitArguments(const QString& text)
{
    QStringList arguments;
    qsizetype i = 0;
    const qsizetype length = text.size();
    while (i < length) {
        while (i < length && text.at(i) == QLatin1Char(' '))
            ++i;
        if (i == length)
            break;
        QString argument;
        if (text.at(i) == QLatin1Char('"')) {
            qsizetype end = i + 1;
            while (end < length
                   && !(text.at(end) == QLatin1Char('"') && (end + 1 == length || text.at(end + 1) == QLatin1Char(' '))))
                ++end;
            argument = text.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            qsizetype end = i;
            while (end < length && text.at(end) != QLatin1Char(' '))
                ++end;
            argument = text.mid(i, end - i);
            i = end;
        }
        arguments << argument;
    }
    return arguments;
}

bool modifyAccessList(const QString& folder, const QString& patterns)
{
    QCoreApplication::processEvents();
    for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!repairPatternAccess(folder, pattern, FullAccessRights, true, UsersGroupSid, true, true, true, true)) {
            showMessage(QStringLiteral("ModifyAccessList failed for ") + pattern, MessageStyle::Ok, QStringLiteral("TALU"));
            return false;
        }
    }
    return true;
}

bool repairPatternAccess(const QString& folder, const QString& pattern, const QString& rights, bool replace,
                         const QString& sid, bool recurse, bool quiet, bool continueOnError, bool repair)
{
    const QString path = folder + QLatin1Char('/') + pattern;
    const QString arguments = quoteIfNeeded(path) + QStringLiteral(" /grant")
                              + (replace ? QStringLiteral(":r *") : QStringLiteral(" *")) + sid + QLatin1Char(':')
                              + rights + (recurse ? QStringLiteral(" /T") : QString())
                              + (quiet ? QStringLiteral(" /Q") : QString())
                              + (continueOnError ? QStringLiteral(" /C") : QString());
    const int failed = countFailedFiles(runICACLS(arguments));
    if (failed < 1)
        return true;
    if (!repair)
        return false;

    const QString count = QString::number(failed);
    const QString kind = failed == 1 ? translated(QStringLiteral("Datei"), QStringLiteral("file"))
                                     : translated(QStringLiteral("Dateien"), QStringLiteral("files"));
    const QString title = translated(QStringLiteral("Problem beim Zugriff auf "), QStringLiteral("Problem accessing ")) + path;
    const QString text =
        translated(QStringLiteral("Das Unterverzeichnis ") + singleQuoted(folder) + QStringLiteral(" enthält") + kCrLf + count
               + QLatin1Char(' ') + kind + QStringLiteral(", auf die nur mit Administrator-Rechten zugegriffen werden kann.")
               + kCrLf + kCrLf + QStringLiteral("Damit ") + QStringLiteral("TALU") + QStringLiteral(" künftig auf ")
               + pattern + QStringLiteral("-Dateien zugreifen kann,") + kCrLf
               + QStringLiteral("wird jetzt das Programm 'Quillon' gestartet."),
           QStringLiteral("The directory ") + singleQuoted(folder) + QStringLiteral(" contains ") + kCrLf + count
               + QLatin1Char(' ') + kind + QStringLiteral(" that can be accessed only with administrator rights.")
               + kCrLf + kCrLf + QStringLiteral("In order that ") + QStringLiteral("TALU") + QStringLiteral(" can access ")
               + pattern + QStringLiteral(" files in future,") + kCrLf
               + QStringLiteral("the program 'Quillon' will be started now."));
    showMessage(text, MessageStyle::Warning | MessageStyle::Ok, title);
    QString failure;
    if (executeProcess(besideProgram(QStringLiteral("quillon")), 0, 5, QStringLiteral("/d ") + quoteIfNeeded(path), true,
                       &failure)) {
        g_accessRepairLog += translated(QStringLiteral("Benutzerzugriff auf ") + count + QLatin1Char(' ') + kind
                                            + QStringLiteral(" wiederhergestellt"),
                                        QStringLiteral("User access to ") + count + QLatin1Char(' ') + kind
                                            + QStringLiteral(" restored."));
    } else {
        g_accessRepairLog += translated(QStringLiteral("Quillon konnte nicht gestartet werden (") + failure
                                            + QStringLiteral("): Benutzerzugriff auf ") + count + QLatin1Char(' ')
                                            + kind + QStringLiteral(" nicht wiederhergestellt"),
                                        QStringLiteral("Quillon could not be started (") + failure
                                            + QStringLiteral("): user access to ") + count + QLatin1Char(' ') + kind
                                            + QStringLiteral(" not restored."));
    }
    g_accessRepairLog += QStringLiteral(" (") + path + QLatin1Char(')') + QChar(0);
    return true;
}

QString runICACLS(const QString& arguments)
{
    // The output goes into a file of the data folder and is read back from
    // there; the arguments reach the tool as a list, no shell in between.
    const QString temporary = programDataFolder() + QStringLiteral("/icacls.$$$");
    QFile::remove(temporary);
    QProcess process;
    process.setProgram(besideProgram(QStringLiteral("icacls")));
    process.setArguments(splitArguments(arguments));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(temporary);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted()) {
        const Error error{static_cast<qint32>(process.error()), process.errorString(), QStringLiteral("QProcess")};
        debugTrace(QStringLiteral("Can't RunICACLS: ") + error.describe());
        QFile::remove(temporary);
        return QStringLiteral("?");
    }
    while (process.state() != QProcess::NotRunning) {
        if (!process.waitForFinished(100))
            QCoreApplication::processEvents();
    }
    if (!QFile::exists(temporary)) {
        const Error error{static_cast<qint32>(QFileDevice::OpenError), QStringLiteral("No output"), QStringLiteral("QFile")};
        debugTrace(QStringLiteral("Can't RunICACLS: ") + error.describe());
        return QStringLiteral("?");
    }
    const QString output = readTextFile(temporary, false);
    QFile::remove(temporary);
    return output;
}

int countFailedFiles(const QString& output)
{
    int numbers = 0;
    qsizetype i = 0;
    const qsizetype length = output.size();
    while (i < length) {
        while (i < length && isLineSpace(output.at(i)))
            ++i;
        const qsizetype start = i;
        bool digitsOnly = true;
        while (i < length && !isLineSpace(output.at(i))) {
            const QChar c = output.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                digitsOnly = false;
            ++i;
        }
        if (i == start || !digitsOnly)
            continue;
        if (++numbers == 2) {
            bool ok = false;
            const qlonglong value = output.mid(start, i - start).toLongLong(&ok);
            return ok && value <= INT_MAX ? static_cast<int>(value) : INT_MAX;
        }
    }
    return -1;
}

bool executeProcess(const QString& file, quintptr windowHandle, qint32 showMode, const QString& parameters,
                    bool elevate, QString* failure)
{
    // No owner window and no window of its own on this platform.
    Q_UNUSED(windowHandle);
    Q_UNUSED(showMode);
    QString program = file;
    QStringList arguments = splitArguments(parameters);
    if (elevate && geteuid() != 0) {
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (pkexec.isEmpty()) {
            debugTrace(QStringLiteral("Can't ExecuteProcess ") + file + QStringLiteral(": no pkexec for the elevation"));
            if (failure != nullptr)
                *failure = translated(QStringLiteral("kein pkexec für die Rechteerhöhung"),
                                      QStringLiteral("no pkexec for the elevation"));
            return false;
        }
        arguments.prepend(file);
        program = pkexec;
    }
    if (!QProcess::startDetached(program, arguments, folderOf(file))) {
        reportFailure(QStringLiteral("Can't ExecuteProcess"),
                      Error{static_cast<qint32>(QProcess::FailedToStart), QStringLiteral("Cannot start ") + program,
                            QStringLiteral("QProcess")});
        if (failure != nullptr)
            *failure = translated(QStringLiteral("%1 startet nicht"), QStringLiteral("%1 does not start")).arg(program);
        return false;
    }
    return true;
}

QStringList takeAccessRepairLog()
{
    QStringList lines = g_accessRepairLog.split(QChar(0), Qt::SkipEmptyParts);
    g_accessRepairLog.clear();
    return lines;
}
