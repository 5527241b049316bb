#include "shell/AutoStart.h"

#include "shell/AccessRights.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Instance.h"
#include "shell/Log.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString runningProgram() { return QCoreApplication::applicationFilePath(); }

// One argument of an Exec line: quoted when it holds a reserved character,
// with the characters that stay special inside quotes escaped.
QString execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    QString escaped;
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            quote = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
        // A percent sign begins a field code in an Exec line, so it is doubled: 50%off becomes
        // "50%%off", quotes included.
        if (c == QLatin1Char('%'))
            escaped += QLatin1Char('%');
    }
    return quote ? QLatin1Char('"') + escaped + QLatin1Char('"') : escaped;
}

// A desktop-entry string value: a backslash is written doubled.
QString entryValue(const QString& text)
{
    QString value = text;
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return value;
}
}  // namespace

QString autoStartTaskName() { return QStringLiteral("\\Kestrova GmbH\\TALU\\AutoStart"); }

QString autoStartCreateArguments(qint32 atLogon, qint16 delay, const QString& program)
{
    const QString delayText = QStringLiteral(" /delay ") + QStringLiteral("%1").arg(delay / 60, 4, 10, QLatin1Char('0'))
                              + QLatin1Char(':') + QStringLiteral("%1").arg(delay % 60, 2, 10, QLatin1Char('0'));
    const QString schedule = atLogon != 0 ? QStringLiteral(" /sc ONLOGON") : QStringLiteral(" /sc ONSTART /ru SYSTEM");
    return QStringLiteral("/create /f /tn ") + quoteIfNeeded(autoStartTaskName()) + delayText + schedule
           + QStringLiteral(" /tr ") + quoteIfNeeded(program) + QStringLiteral(" /RL HIGHEST");
}

QString autoStartDeleteArguments() { return QStringLiteral("/delete /f /tn ") + quoteIfNeeded(autoStartTaskName()); }

QString autoStartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/talu-")
           + QString::number(instanceNumber()) + QStringLiteral(".desktop");
}

QString autoStartEntryText(const QString& program, qint16 delay)
{
    // A line break cannot be written into an entry; such a path gets none.
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r')))
        return {};
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=TALU%1\n"
                          "Comment=Starts TALU with the session\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n"
                          "X-GNOME-Autostart-Delay=%3\n")
        .arg(instanceSuffix(), entryValue(execArgument(program)), QString::number(delay));
}

void createAutoStartTask(qint32 atLogon, qint16 delay)
{
    const QString program = runningProgram();
    writeLog(QStringLiteral("AutoStart"), autoStartCreateArguments(atLogon, delay, program));
    // A start at boot under the system account is the system service unit.
    if (atLogon == 0)
        return;
    const QString text = autoStartEntryText(program, delay);
    const QString path = autoStartEntryPath();
    QDir().mkpath(QFileInfo(path).path());
    if (text.isEmpty() || !writeTextFile(path, text))
        reportError(QStringLiteral("Can't CreateAutoStartTask ") + path);
}

void deleteAutoStartTask()
{
    writeLog(QStringLiteral("AutoStart"), autoStartDeleteArguments());
    const QString path = autoStartEntryPath();
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        deleteFile(path);
}

void applyAutoStart(bool on)
{
    if (on)
        createAutoStartTask(1, 30);
    else
        deleteAutoStartTask();
}

bool toggleAutoStart(bool checked)
{
    const bool now = !checked;
    writeSetting(ShellKeys::AutoStart, now);
    applyAutoStart(now);
    return now;
}
