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

// Writes the text into the internal log, passes it to DebugOut and clears the
// pending error, so the caller goes on as if nothing had failed.
void ReportError(const QString& text);

// Debugging hook without observable effect.
void DebugOut(const QString& text);
