#include "app/SettingsCheck.h"

#include "actions/ActionKeys.h"
#include "link/NetworkKeys.h"
#include "mirror/MirrorKeys.h"
#include "register/RegisterSettings.h"
#include "register/db/DatabaseSettings.h"
#include "shell/Language.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"

#include <QHostAddress>

namespace {

template <typename Value>
QString keyText(const SettingKey<Value>& key)
{
    return key.sectionName().isEmpty() ? key.keyName() : key.sectionName() + QLatin1Char('/') + key.keyName();
}

template <typename Value>
void checkNumber(const SettingKey<Value>& key, SettingsCheck& check)
{
    const NumberReading reading = readNumber(key);
    if (reading.problem == NumberReading::Problem::None)
        return;
    const QString stored = keyText(key) + QStringLiteral(" = \"") + reading.text + QLatin1Char('"');
    const QString range = QStringLiteral("%1 … %2").arg(key.range.minimum).arg(key.range.maximum);
    const QString used = QString::number(reading.used);
    switch (reading.problem) {
    case NumberReading::Problem::NotANumber:
        check.findings << translated(QStringLiteral("%1 ist keine Hexadezimalzahl; verwendet wird %2.").arg(stored, used),
                                     QStringLiteral("%1 is no hexadecimal number; %2 is used instead.").arg(stored, used));
        break;
    case NumberReading::Problem::OutOfRange:
        check.findings << translated(
            QStringLiteral("%1 wird als %2 gelesen, erlaubt ist %3; verwendet wird %4.").arg(stored).arg(reading.readAs).arg(range, used),
            QStringLiteral("%1 is read as %2, outside %3; %4 is used instead.").arg(stored).arg(reading.readAs).arg(range, used));
        break;
    case NumberReading::Problem::DecimalPort: {
        const QString hex = SettingText::fromHex(reading.used);
        check.findings << translated(
            QStringLiteral("%1 wird hexadezimal als %2 gelesen, erlaubt ist %3; als Dezimalzahl gelesen wird Port %4 "
                           "verwendet (hexadezimal geschrieben: %5).")
                .arg(stored).arg(reading.readAs).arg(range, used, hex),
            QStringLiteral("%1 is read in hexadecimal as %2, outside %3; read as a decimal number, port %4 is used "
                           "(written in hexadecimal: %5).")
                .arg(stored).arg(reading.readAs).arg(range, used, hex));
        break;
    }
    case NumberReading::Problem::None:
        break;
    }
}

// An address the program listens on: an IPv4 address, or none at all
// (the default). A name or a mistyped address leaves nothing to listen on.
void checkListenAddress(const TextKey& key, SettingsCheck& check)
{
    const QString text = readSetting(key, QString());
    if (text.isEmpty())
        return;
    QHostAddress address;
    if (address.setAddress(text.trimmed()) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return;
    check.fatal = true;
    check.findings << translated(
        QStringLiteral("%1 = \"%2\" ist keine IPv4-Adresse; TALU kann darauf keine Verbindungen annehmen.").arg(keyText(key), text),
        QStringLiteral("%1 = \"%2\" is no IPv4 address; TALU cannot take connections on it.").arg(keyText(key), text));
}

// The server's port is kept as decimal text; the start-up loader uses the
// default for anything that is no port.
void checkDatabasePort(SettingsCheck& check)
{
    if (storedDatabaseMode() != QLatin1String(DatabaseKeys::ModeSql))
        return;
    const QString text = readSetting(DatabaseKeys::Port, QString());
    qint32 port = 0;
    if (text.isEmpty() || (parseDatabasePort(text, &port) && port >= 1 && port <= 65535))
        return;
    const QString used = QLatin1String(DatabaseKeys::Port.defaultValue);
    check.findings << translated(
        QStringLiteral("%1 = \"%2\" ist kein Port von 1 bis 65535; verwendet wird %3.").arg(keyText(DatabaseKeys::Port), text, used),
        QStringLiteral("%1 = \"%2\" is no port from 1 to 65535; %3 is used instead.").arg(keyText(DatabaseKeys::Port), text, used));
}

}  // namespace

SettingsCheck checkStoredSettings()
{
    SettingsCheck check;
    for (const HexKey* key : {&NetworkKeys::Port, &NetworkKeys::AnswerPort, &NetworkKeys::CallBackPort,
                              &NetworkKeys::MirrorLocalPort, &NetworkKeys::MirrorRemotePort, &NetworkKeys::LinkSeed,
                              &ShellKeys::Starts})
        checkNumber(*key, check);
    for (const IntKey* key : {&ShellKeys::Language, &ShellKeys::LogArchiveMaxMB, &ShellKeys::BalloonTimeout,
                              &ActionKeys::Voice, &ActionKeys::Volume, &ActionKeys::Rate, &ActionKeys::OverdueGroupAbove,
                              &ActionKeys::OverdueGroupNames, &ActionKeys::Supervision, &RegisterSettings::ReportTimeBudget,
                              &MirrorKeys::Window, &MirrorKeys::LongWaitTicks})
        checkNumber(*key, check);
    checkDatabasePort(check);
    checkListenAddress(NetworkKeys::LocalIPAddress, check);
    checkListenAddress(MirrorKeys::LocalIPAddress, check);
    return check;
}

QString settingsCheckMessage(const SettingsCheck& check)
{
    if (check.findings.isEmpty())
        return {};
    QString text = translated(QStringLiteral("Einstellungen in %1:"), QStringLiteral("Settings in %1:")).arg(settingsFilePath());
    for (const QString& finding : check.findings)
        text += QStringLiteral("\n- ") + finding;
    text += QLatin1Char('\n');
    text += check.fatal ? translated(QStringLiteral("TALU wird beendet. Bitte korrigieren Sie die Einstellung oder löschen Sie die "
                                                    "Zeile, dann gilt der Standardwert."),
                                     QStringLiteral("TALU stops. Please correct the setting or delete the line to use the "
                                                    "default."))
                        : translated(QStringLiteral("Die Datei bleibt unverändert; bitte korrigieren Sie die Werte dort."),
                                     QStringLiteral("The file is left as it is; please correct the values there."));
    return text;
}
