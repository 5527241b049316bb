#pragma once

#include <QString>

#include "shell/Result.h"

// Writes operation + ": " + error.describe() like reportError, e.g.
// "Can't rename a to b: Permission denied ($D), Source QFile".
void reportFailure(const QString& operation, const Error& error);

// The global pending error, left from before failures were returned as
// Result/Status. Only code that has not yet moved to Result uses it: the
// Raise functions set it, errorSuffix reads it and reportError clears it.
using PendingError = Error;

void raisePendingError(qint32 number, const QString& message, const QString& source);
void raisePendingError(const Error& error);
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
