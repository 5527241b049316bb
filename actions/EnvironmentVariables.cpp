#include "actions/EnvironmentVariables.h"

#include "actions/ActionKeys.h"
#include "shell/ErrorReport.h"
#include "shell/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>

namespace {

const QString kFileName = QStringLiteral("60-talu.conf");

// Wider than its name: every control character counts, TAB included, although SingleLineEntry lets
// TAB through.
bool isLineBreak(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029);
}

// Names drop these characters and values get a blank instead: "A", line feed, "B" becomes "AB" as
// a name and "A B" as a value.
QString withoutLineBreaks(const QString& text, bool keepAsBlank)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!isLineBreak(c))
            out += c;
        else if (keepAsBlank)
            out += QLatin1Char(' ');
    }
    return out;
}

// Sets every variable with one replacement of the file.
Status setInFile(const QString& path, const QList<EnvVariable>& variables)
{
    QFile file(path);
    QByteArray old;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return Error{static_cast<qint32>(file.error()), file.errorString(), QStringLiteral("QFile")};
        old = file.readAll();
        file.close();
    } else if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return Error{static_cast<qint32>(QFileDevice::OpenError), QStringLiteral("Folder cannot be created"),
                     QStringLiteral("QDir")};
    }
    QList<QByteArray> lines = old.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The first line of each name is the one replaced; later duplicates stay.
    QHash<QByteArray, qsizetype> lineOfName;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype equals = lines[i].indexOf('=');
        if (equals > 0 && !lineOfName.contains(lines[i].left(equals)))
            lineOfName.insert(lines[i].left(equals), i);
    }
    for (const EnvVariable& variable : variables) {
        const QByteArray key = variable.name.toUtf8();
        const QByteArray line = key + '=' + variable.value.toUtf8();
        const auto found = lineOfName.constFind(key);
        if (found != lineOfName.constEnd()) {
            lines[found.value()] = line;
        } else {
            lineOfName.insert(key, lines.size());
            lines.append(line);
        }
    }
    const QByteArray updated = lines.join('\n') + '\n';
    if (updated == old)
        return {};  // every variable holds its value already: nothing to write
    // Other users' sessions read the file, whatever this process's file mask says.
    const Status written = replaceFile(path, updated, FileAccess::EveryReader);
    if (!written)
        return Error{static_cast<qint32>(QFileDevice::WriteError), written.error().message, QStringLiteral("QSaveFile")};
    return {};
}

}  // namespace

QString envScopeText(EnvScope scope)
{
    switch (scope) {
    case EnvScope::System: return QStringLiteral("system");
    case EnvScope::User: return QStringLiteral("user");
    case EnvScope::Process: return QStringLiteral("process");
    case EnvScope::Volatile: return QStringLiteral("volatile");
    }
    return {};
}

QString environmentFilePath(EnvScope scope)
{
    switch (scope) {
    case EnvScope::System:
        return readSetting(ActionKeys::SystemEnvironmentFile);
    case EnvScope::User:
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
               + QStringLiteral("/environment.d/") + kFileName;
    case EnvScope::Volatile: {
        QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty())
            runtime = QDir::tempPath();
        return runtime + QStringLiteral("/environment.d/") + kFileName;
    }
    case EnvScope::Process:
        return {};
    }
    return {};
}

bool setEnvVariable(const QString& name, const QString& value, EnvScope scope)
{
    return setEnvVariables({{name, value}}, scope);
}

bool setEnvVariables(const QList<EnvVariable>& variables, EnvScope scope)
{
    QList<EnvVariable> valid;
    bool ok = true;
    for (const EnvVariable& variable : variables) {
        const QString key = withoutLineBreaks(variable.name, false);
        if (key.isEmpty() || key.contains(QLatin1Char('='))) {
            reportFailure(QStringLiteral("Can't SetEnvVariable ") + variable.name + QLatin1Char(' ') + variable.value,
                          Error{87, QStringLiteral("Invalid variable name"), QStringLiteral("Environment")});
            ok = false;
            continue;
        }
        valid.append({key, withoutLineBreaks(variable.value, true)});
    }
    if (valid.isEmpty())
        return ok;
    Status written;
    if (scope == EnvScope::Process) {
        for (const EnvVariable& variable : valid) {
            if (!qputenv(variable.name.toLocal8Bit().constData(), variable.value.toLocal8Bit())) {
                written = Error::fromErrno(errno, QStringLiteral("Environment"));
                break;
            }
        }
    } else {
        written = setInFile(environmentFilePath(scope), valid);
    }
    // A file that keeps failing the same way (a full disk) is reported once,
    // and again once it has been written.
    static FileProblems shown;
    const QString file = environmentFilePath(scope);
    if (written)
        shown.clear(file);
    else if (!shown.isNew(file, written.error().describe()))
        return false;
    if (!written) {
        // One line for the whole write, naming its last variable.
        const EnvVariable& last = variables.last();
        const QString more = variables.size() > 1
                                 ? QStringLiteral(" (+%1 more)").arg(variables.size() - 1)
                                 : QString();
        reportFailure(QStringLiteral("Can't SetEnvVariable ") + last.name + QLatin1Char(' ') + last.value + more,
                      written.error());
    }
    return ok && written.ok();
}

QString environmentFileValue(const QString& fileText, const QString& name)
{
    const QString key = name + QLatin1Char('=');
    for (const QString& line : fileText.split(QLatin1Char('\n'))) {
        if (line.startsWith(key))
            return line.mid(key.size());
    }
    return {};
}
