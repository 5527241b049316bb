#pragma once

#include <QString>
#include <exception>

// The pending error that ErrorSuffix reads and ReportError clears.
//
// How a failure becomes the pending error: the code that notices it calls one
// of the Raise functions before reporting. The number is the platform's own
// code (errno for system calls, the Qt error enum value for QFile/QSaveFile and
// socket errors, the native code of the database driver), the message is that
// platform's description of it, and the source names the component that
// failed ("QFile", "QTcpSocket", "QSqlDatabase", "OpenSSL", "C++" for a caught
// exception). A caught std::exception becomes 0x80004005 with what(), an
// allocation failure 7 "Out of memory".
struct PendingError {
    qint32 number = 0;
    QString message;
    QString source;
};

void RaiseError(qint32 number, const QString& message, const QString& source);
void RaiseErrno(int errnoValue, const QString& source);
void RaiseException(const std::exception& e);
const PendingError& CurrentError();
void ClearError();

// prefix + message + " ($" + hex number + "), Source " + source.
QString ErrorSuffix(const QString& prefix);

class Clock;

// Writes the text into the internal log, passes it to DebugOut and clears the
// pending error, so the caller goes on as if nothing had failed.
//
// A peer can make the same failure happen at will, so lines of one kind (the
// text before its first ": ", or the whole text) are limited: the first
// RepeatedErrorLinesPerMinute of a minute are written, the rest are counted
// and summed up in one line when the minute is over:
// "<kind>: ... repeated 9999 times in the last minute".
void ReportError(const QString& text);

inline constexpr int RepeatedErrorLinesPerMinute = 10;

// Writes the summary lines of the minutes that are over. Runs by itself a
// minute after a line was held back; tests call it after moving their clock.
void FlushRepeatedErrorLines();
// Where the limit takes its time from (nullptr: the system clock), and a
// fresh start without held-back lines (tests).
void SetErrorLineClock(const Clock* clock);
void ResetRepeatedErrorLines();

// Debugging hook without observable effect.
void DebugOut(const QString& text);
