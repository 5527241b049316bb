#include "tools/talu-device/HistoryCommand.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/DatabaseSettings.h"
#include "register/history/HistoryTable.h"
#include "shell/Settings.h"

#include <QStringList>

int printHistory(const QString& serialNumber, QTextStream& out, QTextStream& err)
{
    initSettingsStore(QString());
    if (!openSettingsStore()) {
        err << "cannot read the settings file " << settingsFilePath() << Qt::endl;
        return 1;
    }
    const DatabaseSettings settings = loadDatabaseSettings();
    closeSettingsStore();
    DatabaseConnection connection(settings);
    ConnectionScope scope(connection, true);
    if (!scope.isOpen()) {
        err << "cannot open the database " << buildConnectionString(settings) << ": " << scope.error().message << Qt::endl;
        return 1;
    }
    if (!connection.database().tables().contains(QLatin1String(HistoryTable::Name), Qt::CaseInsensitive)) {
        out << "no history recorded yet" << Qt::endl;
        return 0;
    }
    const auto events = HistoryTable::read(connection, serialNumber, 100000);
    if (!events) {
        err << "cannot read the history: " << events.error().message << Qt::endl;
        return 1;
    }
    if (events->empty())
        out << "no history of " << serialNumber << Qt::endl;
    for (const HistoryEvent& event : *events) {
        out << event.time << "  " << qSetFieldWidth(10) << Qt::left << event.kind << qSetFieldWidth(0) << "  ";
        if (event.kind == QLatin1String(HistoryEvent::Contacts))
            out << event.newValue << " reports";
        else
            out << (event.oldValue.isEmpty() ? QStringLiteral("-") : event.oldValue) << " -> " << event.newValue;
        out << Qt::endl;
    }
    return 0;
}
