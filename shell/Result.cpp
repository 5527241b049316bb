#include "shell/Result.h"

#include <cstring>
#include <new>

Error Error::fromErrno(int errnoValue, const QString& source)
{
    return Error{errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue)), source};
}

Error Error::fromException(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return Error{7, QStringLiteral("Out of memory"), QStringLiteral("C++")};
    return Error{static_cast<qint32>(0x80004005u), QString::fromLocal8Bit(e.what()), QStringLiteral("C++")};
}

QString Error::describe() const
{
    const QString hex = QString::number(static_cast<quint32>(number), 16).toUpper();
    return message + QStringLiteral(" ($") + hex + QStringLiteral("), Source ") + source;
}
