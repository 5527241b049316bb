#pragma once

#include "shell/Result.h"

#include <QString>

class Clock;

// Writes the text into the internal log and passes it to debugTrace; the
// caller goes on as if nothing had failed.
//
// A peer can make the same failure happen at will, so lines of one kind (the
// text before its first ": ", or the whole text) are limited: the first
// RepeatedErrorLinesPerMinute of a minute are written, the rest are counted
// and summed up in one line when the minute is over:
// "<kind>: ... repeated 9999 times in the last minute".
void reportError(const QString& text);
// The "Can't ..." line of a failure: operation + ": " + error.describe(), e.g.
// "Can't rename a to b: Permission denied ($D), Source QFile", written and
// limited as by reportError.
void reportFailure(const QString& operation, const Error& error);

inline constexpr int RepeatedErrorLinesPerMinute = 10;

// A line of a named log that a peer can make repeat at will (a refused
// connection, a reconnect error every few seconds): limited per kind as the
// lines above, with the summary in the same log.
void writeRepeatableLog(const QString& logName, const QString& kind, const QString& text);

// A file that cannot be created, opened or written. A problem (the folder
// and the reason) is shown once, as a notice that does not wait for the user
// (it may come from a report's handling), in the chosen language, and written
// into the main log; the same problem again is left to the caller's standard
// error line until a file of that folder can be written again.
// objectText is "der Datei " followed by the path.
void reportFileError(const QString& objectText, const QString& platformDescription);
void reportFileProblem(const QString& path, const QString& reason);
// A file of the folder was written: its problems may be shown again.
void fileWritten(const QString& path);
bool hasFileProblems();
// The one phrase of a file problem, in the chosen language.
QString fileProblemText(const QString& path, const QString& reason);
// The platform's description of a file error in the chosen language.
QString localFileErrorText(const QString& reason);

// Where the lines go. The log puts its writer here when it is configured;
// before that no log is named and nothing is written.
enum class ErrorLog { Internal, Main };
using ErrorLineWriter = void (*)(ErrorLog log, const QString& line);
void setErrorLineWriter(ErrorLineWriter writer);
using LogLineWriter = void (*)(const QString& logName, const QString& line);
void setLogLineWriter(LogLineWriter writer);

// Writes the summary lines of the minutes that are over. Runs by itself a
// minute after a line was held back; tests call it after moving their clock.
void flushRepeatedErrorLines();
// Where the limit takes its time from (nullptr: the system clock), and a
// fresh start without held-back lines (tests).
void setErrorLineClock(const Clock* clock);
void resetRepeatedErrorLines();

// Debugging hook without observable effect.
void debugTrace(const QString& text);
