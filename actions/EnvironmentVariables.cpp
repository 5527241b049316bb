#include "actions/EnvironmentVariables.h"

#include "actions/DeviceTableExport.h"
#include "shell/ErrorReport.h"
#include "shell/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace {

const QString kFileName = QStringLiteral("60-talu.conf");

bool isLineBreak(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029);
}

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

bool setInFile(const QString& path, const QString& name, const QString& value)
{
    QFile file(path);
    QByteArray old;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            RaiseError(static_cast<qint32>(file.error()), file.errorString(), QStringLiteral("QFile"));
            return false;
        }
        old = file.readAll();
        file.close();
    } else if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        RaiseError(static_cast<qint32>(QFileDevice::OpenError), QStringLiteral("Folder cannot be created"),
                   QStringLiteral("QDir"));
        return false;
    }
    const QByteArray key = name.toUtf8() + '=';
    const QByteArray line = key + value.toUtf8();
    QList<QByteArray> lines = old.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool replaced = false;
    for (QByteArray& existing : lines) {
        if (existing.startsWith(key)) {
            if (!replaced)
                existing = line;
            replaced = true;
        }
    }
    if (!replaced)
        lines.append(line);
    QString error;
    if (!ReplaceFileAtomically(path, lines.join('\n') + '\n', &error)) {
        RaiseError(static_cast<qint32>(QFileDevice::WriteError), error, QStringLiteral("QSaveFile"));
        return false;
    }
    return true;
}

}  // namespace

QString EnvScopeText(EnvScope scope)
{
    switch (scope) {
    case EnvScope::System: return QStringLiteral("system");
    case EnvScope::User: return QStringLiteral("user");
    case EnvScope::Process: return QStringLiteral("process");
    case EnvScope::Volatile: return QStringLiteral("volatile");
    }
    return {};
}

QString EnvironmentFilePath(EnvScope scope)
{
    switch (scope) {
    case EnvScope::System:
        return GetSettingString(QStringLiteral("Actions"), QStringLiteral("SystemEnvironmentFile"),
                                QLatin1String(DefaultSystemEnvironmentFile));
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

bool SetEnvVariable(const QString& name, const QString& value, EnvScope scope)
{
    const QString key = withoutLineBreaks(name, false);
    const QString text = withoutLineBreaks(value, true);
    bool ok = false;
    if (key.isEmpty() || key.contains(QLatin1Char('='))) {
        RaiseError(87, QStringLiteral("Invalid variable name"), QStringLiteral("Environment"));
    } else if (scope == EnvScope::Process) {
        ok = qputenv(key.toLocal8Bit().constData(), text.toLocal8Bit());
        if (!ok)
            RaiseErrno(errno, QStringLiteral("Environment"));
    } else {
        ok = setInFile(EnvironmentFilePath(scope), key, text);
    }
    if (!ok)
        ReportError(QStringLiteral("Can't SetEnvVariable ") + name + QLatin1Char(' ') + value
                    + ErrorSuffix(QStringLiteral(": ")));
    return ok;
}

QString EnvironmentFileValue(const QString& fileText, const QString& name)
{
    const QString key = name + QLatin1Char('=');
    for (const QString& line : fileText.split(QLatin1Char('\n'))) {
        if (line.startsWith(key))
            return line.mid(key.size());
    }
    return {};
}
