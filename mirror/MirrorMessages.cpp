/*
 * Builds and takes apart the text of mirror messages. A sync payload carries one DeviceEntry as 14
 * values told apart only by position, so buildSyncPayload and parseSyncPayload must keep the same
 * order. Parsing checks the framing first, then the single values, and hands out an entry only
 * when all checks passed; otherwise it gives a reason. Login payloads are separated by TAB instead
 * and tolerate missing fields.
 */
#include "mirror/MirrorMessages.h"

#include "register/LastUpdateTime.h"

#include <array>

namespace {

constexpr QChar FieldEnd = QChar(0);
constexpr int SyncFieldCount = 14;

QString withoutCode0(const QString& text)
{
    QString clean = text;
    clean.replace(FieldEnd, QLatin1Char(' '));
    return clean;
}

// Cut to the field's length; control characters (TAB and ETX separate the
// table's other texts) become blanks.
QString fieldValue(QStringView text, int maxLength)
{
    // The cut comes first and the replacement is one for one, so the result never exceeds
    // maxLength UTF-16 units.
    QString value = text.left(maxLength).toString();
    for (QChar& c : value) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char(' ');
    }
    return value;
}

bool parseRemoteProt(QStringView text, qint16* value)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    // toInt already fails on empty text and on int overflow. The range check must precede the
    // cast: 40000 would otherwise arrive as -25536.
    if (!ok || number < -32768 || number > 32767)
        return false;
    *value = static_cast<qint16>(number);
    return true;
}

}  // namespace

QString buildMirrorMessage(MirrorMessageCode code, const QString& payload)
{
    QString text;
    text.reserve(payload.size() + 2);
    text += QChar(static_cast<char16_t>(code));
    text += QLatin1Char('\t');
    text += payload;
    return text;
}

QString buildSyncPayload(const DeviceEntry& entry)
{
    // The position here is the index parseSyncPayload reads, for example remoteProt at 10. A
    // missing initialiser would still compile and leave an empty last field.
    const std::array<QString, SyncFieldCount> fields = {
        entry.serialNumber, entry.targetName,    entry.firmwareVersion, entry.deviceName,
        entry.gsmNumber,    entry.lastUpdate,    entry.lastNetwork,     entry.gprsIpAddress,
        entry.lanIpAddress, entry.remotePort,    QString::number(entry.remoteProt),
        entry.remotePhrase, entry.vdsGprsPort,   entry.vdsLanPort};
    QString payload;
    for (const QString& field : fields) {
        payload += withoutCode0(field);
        // Written after an empty value too, so the receiver still counts 14 fields.
        payload += FieldEnd;
    }
    return payload;
}

QString syncPayloadSerial(const QString& payload)
{
    const qsizetype end = payload.indexOf(FieldEnd);
    return end < 0 ? payload : payload.left(end);
}

SyncPayload parseSyncPayload(const QString& payload)
{
    SyncPayload result;
    // Views into payload, without copies; the entry below takes its own strings from them.
    std::array<QStringView, SyncFieldCount> fields;
    qsizetype start = 0;
    int count = 0;
    while (count < SyncFieldCount) {
        const qsizetype end = payload.indexOf(FieldEnd, start);
        // Text without a closing code 0 is not counted: "A", code 0, "B" gives one field.
        if (end < 0)
            break;
        fields[static_cast<std::size_t>(count++)] = QStringView(payload).mid(start, end - start);
        start = end + 1;
    }
    // A provisional serial number for the early returns, at most one character over the field
    // length, so that a long text without code 0 is not carried along whole.
    result.serialNumber = syncPayloadSerial(payload).left(DeviceField::SerialNumberLength + 1);
    if (count < SyncFieldCount) {
        result.problem = QStringLiteral("%1 of 14 fields").arg(count);
        return result;
    }
    // start is now just behind the 14th code 0; anything left over, terminated or not, refuses the
    // payload.
    if (start != payload.size()) {
        result.problem = QStringLiteral("more than 14 fields");
        return result;
    }
    const QStringView serial = fields[0];
    if (serial.isEmpty() || serial.size() > DeviceField::SerialNumberLength) {
        result.problem = QStringLiteral("serial number of %1 characters").arg(serial.size());
        return result;
    }
    DeviceEntry entry;
    entry.serialNumber = fieldValue(serial, DeviceField::SerialNumberLength);
    entry.targetName = fieldValue(fields[1], DeviceField::TargetNameLength);
    entry.firmwareVersion = fieldValue(fields[2], DeviceField::FirmwareVersionLength);
    entry.deviceName = fieldValue(fields[3], DeviceField::DeviceNameLength);
    entry.gsmNumber = fieldValue(fields[4], DeviceField::GsmNumberLength);
    // Not cut or cleaned like its neighbours, so the check below judges the text exactly as
    // received.
    entry.lastUpdate = fields[5].toString();
    entry.lastNetwork = fieldValue(fields[6], DeviceField::LastNetworkLength);
    entry.gprsIpAddress = fieldValue(fields[7], DeviceField::IpAddressLength);
    entry.lanIpAddress = fieldValue(fields[8], DeviceField::IpAddressLength);
    entry.remotePort = fieldValue(fields[9], DeviceField::PortLength);
    entry.remotePhrase = fieldValue(fields[11], DeviceField::RemotePhraseLength);
    entry.vdsGprsPort = fieldValue(fields[12], DeviceField::PortLength);
    entry.vdsLanPort = fieldValue(fields[13], DeviceField::PortLength);
    result.serialNumber = entry.serialNumber;
    if (!isLastUpdateText(entry.lastUpdate)) {
        result.problem = QStringLiteral("LastUpdate is not a date and time");
        return result;
    }
    if (!parseRemoteProt(fields[10], &entry.remoteProt)) {
        result.problem = QStringLiteral("RemoteProt is not a 16-bit number");
        return result;
    }
    // The only place that sets entry: its presence means that every check passed.
    result.entry = std::move(entry);
    return result;
}

QString buildLoginPayload(const QString& localID, const QString& version, int window)
{
    QString payload = localID + QLatin1Char('\t') + version;
    if (window > 1)
        payload += QStringLiteral("\twindow=") + QString::number(qMin(window, MaxMirrorWindow));
    return payload;
}

LoginPayload parseLoginPayload(const QString& payload)
{
    LoginPayload login;
    const QStringList fields = payload.split(QLatin1Char('\t'));
    login.id = fields.value(0);
    // value() gives an empty string for a missing field, so a shorter Login keeps the default
    // window of 1.
    const QString window = fields.value(2);
    if (window.startsWith(QLatin1String("window="))) {
        bool ok = false;
        const int n = window.mid(7).toInt(&ok, 10);
        // Zero, negative, unreadable or overflowing numbers also leave 1; "window=9999" becomes
        // 4096.
        if (ok && n > 1)
            login.window = qMin(n, MaxMirrorWindow);
    }
    return login;
}

bool isLastUpdateText(const QString& text)
{
    // Date and time apart: a local time that a clock change skips is still a time.
    return LastUpdateTime::fromText(text).isValid();
}
