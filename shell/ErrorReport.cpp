#include "shell/ErrorReport.h"

#include "shell/Frontend.h"
#include "shell/Log.h"

#include <cstring>
#include <new>

namespace {
PendingError g_pending;
}

void RaiseError(qint32 number, const QString& message, const QString& source)
{
    g_pending = PendingError{number, message, source};
}

void RaiseErrno(int errnoValue, const QString& source)
{
    RaiseError(errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue)), source);
}

void RaiseException(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        RaiseError(7, QStringLiteral("Out of memory"), QStringLiteral("C++"));
        return;
    }
    RaiseError(static_cast<qint32>(0x80004005u), QString::fromLocal8Bit(e.what()), QStringLiteral("C++"));
}

const PendingError& CurrentError() { return g_pending; }

void ClearError() { g_pending = PendingError{}; }

QString ErrorSuffix(const QString& prefix)
{
    // A negative number appears as its 32-bit two's complement.
    const QString number = QString::number(static_cast<quint32>(g_pending.number), 16).toUpper();
    return prefix + g_pending.message + QStringLiteral(" ($") + number + QStringLiteral("), Source ")
           + g_pending.source;
}

void ReportError(const QString& text)
{
    WriteLog(LoggingConfig().internalLogName, text);
    CurrentFrontend().errorReported(text);
    DebugOut(text);
    ClearError();
}

void DebugOut(const QString& text) { Q_UNUSED(text); }
