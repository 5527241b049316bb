#include "register/DeviceColumns.h"

#include <array>

namespace {

// The entries must stand in the order of DeviceColumn, since ColumnInfo uses the enum value as the
// index. A missing entry would still compile and leave null pointers at the end of the array, so
// the enum, DeviceColumnCount and this list have to change together.
constexpr std::array<DeviceColumnInfo, DeviceColumnCount> Columns{{
    {"SerialNumber", 1200, "Seriennummer", "Serial number", true,
     "Die Seriennummer", "The serial number", "die Seriennummer", "the serial number", false},
    {"TargetName", 1200, "Gerätetyp", "Device type", true,
     "Der Gerätetyp", "The device type", "den Gerätetyp", "the device type", false},
    {"DeviceName", 2000, "Anlagenbezeichnung", "Device name", true,
     "Die Anlagenbezeichnung", "The device name", "die Anlagenbezeichnung", "the device name", false},
    {"LastNetwork", 1400, "Letztes Netzwerk", "Last network", true,
     "Das zuletzt verwendete Netzwerk", "The last network used", "das zuletzt verwendete Netzwerk",
     "the network last used", false},
    {"GsmNumber", 1400, "GSM-Rufnummer", "GSM number", true,
     "Die GSM-Rufnummer", "The GSM number", "die GSM-Rufnummer", "the GSM number", false},
    {"GprsIpAddress", 1400, "GPRS-IP-Adresse", "GPRS IP address", true,
     "Die GPRS-IP-Adresse", "The GPRS IP address", "die GPRS-IP-Adresse", "the GPRS IP address", false},
    {"LanIpAddress", 1400, "LAN-IP-Adresse", "LAN IP address", true,
     "Die LAN-IP-Adresse", "The LAN IP address", "die LAN-IP-Adresse", "the LAN IP address", false},
    {"LastUpdate", 1700, "Letzter Kontakt", "Last contact", true,
     "Datum/Uhrzeit des letzten Kontakts", "Date / time of last contact",
     "Datum/Uhrzeit des letzten Kontakts", "date / time of last contact", false},
    {"FirmwareVersion", 1400, "Firmware-Version", "Firmware version", true,
     "Die Firmware-Version", "The firmware version", "die Firmware-Version", "the firmware version", false},
    {"RemotePort", 1000, "Remote-Port", "Remote port", true,
     "Der Port", "The port", "IP-Adresse und Port", "IP address and port", true},
    {"RemoteProt", 1300, "Remote-Protokoll", "Remote protocol", false,
     "Das Remote-Protokoll", "The remote protocol", "das Remote-Protokoll", "the remote protocol", false},
    {"RemotePhrase", 1000, "Remote-Phrase", "Remote phrase", false,
     "Die Remote-Phrase", "The remote phrase", "die Remote-Phrase", "the remote phrase", false},
    {"VdSGprsPort", 1300, "VdS-Port GPRS", "VdS port GPRS", false,
     "Der Port", "The port", "IP-Adresse und Port", "IP address and port", true},
    {"VdSLanPort", 1200, "VdS-Port LAN", "VdS port LAN", false,
     "Der Port", "The port", "IP-Adresse und Port", "IP address and port", true},
    {"Synced", 1200, "Synchronisiert", "Synchronized", false, "", "", "", "", false},
}};

QString pick(const char* german, const char* english, Language language)
{
    // The literals hold umlauts, as in "Gerätetyp", so they are read as UTF-8; read as Latin-1,
    // each umlaut would become two wrong characters. Any language but German gets the English
    // text.
    return QString::fromUtf8(language == Language::German ? german : english);
}

bool offersTexts(const DeviceColumnInfo& info, const QString& cellText)
{
    // The German copy text decides for both languages, so an entry must fill both or leave both
    // empty. Synced has none and offers nothing; RemotePort offers its texts for a cell with
    // "10001" but not for an empty one.
    return *info.copyGerman != '\0' && !(info.textsOnlyWhenNotEmpty && cellText.isEmpty());
}

}  // namespace

const DeviceColumnInfo& columnInfo(DeviceColumn column)
{
    return Columns[static_cast<std::size_t>(columnIndex(column))];
}

QString columnKey(DeviceColumn column)
{
    return QString::fromLatin1(columnInfo(column).key);
}

int columnByKey(const QString& key)
{
    for (int i = 0; i < DeviceColumnCount; ++i) {
        if (key == QLatin1StringView(Columns[static_cast<std::size_t>(i)].key))
            return i;
    }
    return -1;
}

QString columnCaption(DeviceColumn column, Language language)
{
    const DeviceColumnInfo& info = columnInfo(column);
    return pick(info.captionGerman, info.captionEnglish, language);
}

QString defaultVisibleCols()
{
    QString text;
    for (const DeviceColumnInfo& info : Columns) {
        if (info.visibleByDefault)
            text += QLatin1StringView(info.key) + QLatin1Char(' ');
    }
    return text;
}

QString copyDescription(DeviceColumn column, const QString& cellText, Language language)
{
    const DeviceColumnInfo& info = columnInfo(column);
    if (!offersTexts(info, cellText))
        return {};
    return pick(info.copyGerman, info.copyEnglish, language);
}

QString tooltipObject(DeviceColumn column, const QString& cellText, Language language)
{
    const DeviceColumnInfo& info = columnInfo(column);
    if (!offersTexts(info, cellText))
        return {};
    return pick(info.tooltipGerman, info.tooltipEnglish, language);
}

QString doubleQuoted(const QString& text)
{
    if (text.startsWith(QLatin1Char('"')) || text.endsWith(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString copyConfirmationText(DeviceColumn column, const QString& cellText, Language language)
{
    const QString description = copyDescription(column, cellText, language);
    if (description.isEmpty())
        return {};
    return description + QLatin1Char(' ') + doubleQuoted(cellText) + QLatin1Char(' ')
           + (language == Language::German ? QStringLiteral("wurde in die Zwischenablage kopiert.")
                                           : QStringLiteral("has been copied to the clipboard."));
}

QString copyFailureText(DeviceColumn column, const QString& cellText, Language language)
{
    const QString description = copyDescription(column, cellText, language);
    if (description.isEmpty())
        return {};
    return description + QLatin1Char(' ') + doubleQuoted(cellText) + QLatin1Char(' ')
           + (language == Language::German
                  ? QStringLiteral("konnte nicht in die Zwischenablage kopiert werden !")
                  : QStringLiteral("can't be copied to the clipboard !"));
}

QString cellTooltipText(DeviceColumn column, const QString& cellText, Language language)
{
    const QString object = tooltipObject(column, cellText, language);
    if (object.isEmpty())
        return {};
    if (language == Language::German)
        return QStringLiteral("Doppelklick kopiert ") + object + QStringLiteral(" in die Zwischenablage");
    return QStringLiteral("Double click copies ") + object + QStringLiteral(" to the clipboard");
}
