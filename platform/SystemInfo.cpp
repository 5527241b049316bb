/*
 * Describes the computer and its operating system with the help of QSysInfo.
 */
#include "platform/SystemInfo.h"

#include <QSysInfo>

QString computerName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Unknown computer") : name.left(255);
}

QString oSDescription()
{
    QString text = QSysInfo::prettyProductName();
    // Matches by the digits, as in "x86_64" and "arm64".
    if (QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")))
        text += QStringLiteral(" 64 Bit");
    return text + QStringLiteral(" (Version ") + QSysInfo::kernelVersion() + QLatin1Char(')');
}
