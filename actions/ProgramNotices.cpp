#include "actions/ProgramNotices.h"

#include "shell/Language.h"

namespace {

QString programText(const QString& event, const QString& computerName, const QString& publicAddress)
{
    return QStringLiteral("TALU ") + event + QStringLiteral(" (") + computerName + QStringLiteral(" / ")
           + publicAddress + QLatin1Char(')');
}

}  // namespace

QString programStartText(const QString& computerName, const QString& publicAddress)
{
    return programText(translated(QStringLiteral("gestartet"), QStringLiteral("started")), computerName, publicAddress);
}

QString programTerminationText(const QString& computerName, const QString& publicAddress)
{
    return programText(translated(QStringLiteral("wird beendet"), QStringLiteral("terminated")), computerName, publicAddress);
}
