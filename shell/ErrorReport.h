#pragma once

#include <QString>
#include <exception>

// The pending error that errorSuffix reads and reportError clears.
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

void raisePendingError(qint32 number, const QString& message, const QString& source);
void raisePendingErrno(int errnoValue, const QString& source);
void raisePendingException(const std::exception& e);
const PendingError& pendingError();
void clearPendingError();

// prefix + message + " ($" + hex number + "), Source " + source.
QString errorSuffix(const QString& prefix);

class Clock;

// Writes the text into the internal log, passes it to debugTrace and clears the
// pending error, so the caller goes on as if nothing had failed.
//
// A peer can make the same failure happen at will, so lines of one kind (the
// text before its first ": ", or the whole text) are limited: the first
// RepeatedErrorLinesPerMinute of a minute are written, the rest are counted
// and summed up in one line when the minute is over:
// "<kind>: ... repeated 9999 times in the last minute".
void reportError(const QString& text);

inline constexpr int RepeatedErrorLinesPerMinute = 10;

// Writes the summary lines of the minutes that are over. Runs by itself a
// minute after a line was held back; tests call it after moving their clock.
void flushRepeatedErrorLines();
// Where the limit takes its time from (nullptr: the system clock), and a
// fresh start without held-back lines (tests).
void setErrorLineClock(const Clock* clock);
void resetRepeatedErrorLines();

// Debugging hook without observable effect.
void debugTrace(const QString& text);
