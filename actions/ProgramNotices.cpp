/*
 * Builds the texts for program start and end from one common pattern; only the event word depends
 * on the language, and sending is left to the caller.
 */
#include "actions/ProgramNotices.h"

#include "shell/Language.h"

namespace {

QString programText(const QString& event, const QString& computerName, const QString& publicAddress)
{
    return QStringLiteral("TALU ") + event + QStringLiteral(" (") + computerName + QStringLiteral(" / ")
           + publicAddress + QLatin1Char(')');
}

}  // namespace

QString ProgramStartText(const QString& computerName, const QString& publicAddress)
{
    return programText(Tr(QStringLiteral("gestartet"), QStringLiteral("started")), computerName, publicAddress);
}

QString ProgramTerminationText(const QString& computerName, const QString& publicAddress)
{
    return programText(Tr(QStringLiteral("wird bendet"), QStringLiteral("terminated")), computerName, publicAddress);
}
