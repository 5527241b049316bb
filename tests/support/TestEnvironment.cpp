/*
 * Gives a test process its own home: the constructor points HOME and the XDG variables at a
 * temporary folder, so that code which finds its folders through them lands there. It must
 * therefore be made before such a lookup happens. reset() builds a fresh state inside it, with the
 * settings store reopened on a new file and logging configured again on an emptied folder.
 * readLog() then shows what was logged since.
 */
#include "support/TestEnvironment.h"

#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Instance.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

TestEnvironment::TestEnvironment()
{
    const QByteArray home = m_dir.path().toUtf8();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_RUNTIME_DIR", home + "/runtime");
    for (const char* sub : {"/config", "/data", "/runtime"})
        QDir().mkpath(m_dir.path() + QString::fromLatin1(sub));
    // The XDG base directory specification wants the runtime folder open to its owner alone, mode
    // 0700.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TestEnvironment& TestEnvironment::instance()
{
    static TestEnvironment environment;
    return environment;
}

QString TestEnvironment::configHome() const { return m_dir.path() + QStringLiteral("/config"); }
QString TestEnvironment::dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
QString TestEnvironment::runtimeDir() const { return m_dir.path() + QStringLiteral("/runtime"); }
QString TestEnvironment::logFolder() const { return programDataFolder() + QStringLiteral("/Log-Dateien"); }

void TestEnvironment::reset()
{
    setInstanceNumber(1);
    // The store is closed before its file goes, so that nothing held from the old file carries
    // over into the store opened below.
    closeSettingsStore();
    QFile::remove(settingsFilePathOf(instanceSuffix()));
    initSettingsStore(instanceSuffix());
    openSettingsStore();

    QDir().mkpath(logFolder() + QStringLiteral("/Archiv"));
    QDir(logFolder()).removeRecursively();
    QDir().mkpath(logFolder() + QStringLiteral("/Archiv"));
    LogConfig config;
    config.logFolder = logFolder();
    config.archiveFolder = logFolder() + QStringLiteral("/Archiv");
    config.mainLogName = QStringLiteral("TALU");
    config.internalLogName = QStringLiteral("Internal") + instanceSuffix();
    config.appTitleVersion = QStringLiteral("TALU Version 1.4.6 deutsch");
    config.computerName = QStringLiteral("testhost");
    configureLogging(config);
    setErrorLineClock(nullptr);
    resetRepeatedErrorLines();
    installFrontend(nullptr);
}

QString TestEnvironment::readLog(const QString& logName) const
{
    flushLogs();
    QFile file(logFilePath(logName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
