#include "register/ExpandPlaceholders.h"

#include <utility>

QString lastIpAddress(const DeviceEntry& entry)
{
    if (entry.lastNetwork == QLatin1StringView("GPRS"))
        return entry.gprsIpAddress;
    if (entry.lastNetwork == QLatin1StringView("LAN"))
        return entry.lanIpAddress;
    return {};
}

QString expandPlaceholders(const DeviceEntry& entry, const QString& text)
{
    if (!text.contains(QLatin1Char('<')))
        return text;
    const std::pair<const char*, QString> values[] = {
        {"<DeviceName>", entry.deviceName},
        {"<FirmwareVersion>", entry.firmwareVersion},
        {"<LastNetwork>", entry.lastNetwork},
        {"<GprsIpAddress>", entry.gprsIpAddress},
        {"<LanIpAddress>", entry.lanIpAddress},
        {"<LastUpdate>", entry.lastUpdate},
        {"<RemotePhrase>", entry.remotePhrase},
        {"<RemotePort>", entry.remotePort},
        {"<SerialNumber>", entry.serialNumber},
        {"<TargetName>", entry.targetName},
        {"<VdSGprsPort>", entry.vdsGprsPort},
        {"<VdSLanPort>", entry.vdsLanPort},
        {"<LastIpAds>", lastIpAddress(entry)},
        {"<RemoteProt>", QString::number(entry.remoteProt)},
        {"<GsmNumber>", entry.gsmNumber},
    };
    QString result = text;
    for (const auto& [placeholder, value] : values)
        result.replace(QLatin1StringView(placeholder), value, Qt::CaseSensitive);
    return result;
}
