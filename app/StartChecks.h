#pragma once

#include <QDateTime>
#include <QString>

#include "shell/Language.h"

class Clock;
class InstanceLock;

// Results of the start checks.
namespace StartResult {
inline constexpr int InProgress = -1;
inline constexpr int Passed = 0;
inline constexpr int NoFreeInstance = 1;
inline constexpr int RestartTooSoon = 2;
inline constexpr int FurtherInstanceDeclined = 3;
inline constexpr int ClockInvalid = 4;
inline constexpr int SettingsNotWritable = 5;
inline constexpr int FilesOrRightsMissing = 6;
// A stored setting leaves nothing to serve with.
inline constexpr int SettingInvalid = 7;
inline constexpr int DataFolderNotWritable = 8;
inline constexpr int UnexpectedFailure = -2;
}  // namespace StartResult

// values the start checks prepare for the rest of the run.
struct StartValues {
    QString captionText;
    QString versionText;      // "1.4.6"
    QString appTitleVersion;  // "TALU Version 1.4.6 deutsch"
    QString computerName;
    qint32 startCount = 0;
    QString installFolder;
    QString logFolder;
    QString archiveFolder;
    // Why the start ended, in the chosen language; empty when it passed.
    QString endReason;
};

// Hook for the access-rights check and repair of the data files; true when
// the rights are fine or were repaired. Messages for the "UAC" log are
// buffered by it and written by the start checks.
class AccessRightsCheck {
public:
    virtual ~AccessRightsCheck() = default;
    virtual bool checkAndRepair(const QString& dataFolder, const QString& patterns) = 0;
    virtual QStringList takeBufferedMessages() = 0;
};

// "1.4.6" for the file version 1.4.0.6: major, minor and revision.
QString versionText(const QString& fileVersion);
QString appTitleVersionOf(const QString& versionText);

// Seconds since the instance with that number last stopped; 86400 when it
// never did or the time cannot be read.
qint64 secondsSinceLastStop(int number, const QDateTime& now);
bool readStartInstanceAutomatically(int number);

// The language of this run: the stored one; on a first run the system's
// when it is English, German otherwise.
Language startLanguage();

// The 25 start checks. Takes the instance number through the lock.
int applicationStart(const Clock& clock, InstanceLock& lock, AccessRightsCheck* rights, StartValues& values);
