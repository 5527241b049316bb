#include "register/ExpandPlaceholders.h"

#include <utility>

QString lastIpAddress(const DeviceEntry& entry)
{
    if (entry.LastNetwork == QLatin1StringView("GPRS"))
        return entry.GprsIpAddress;
    if (entry.LastNetwork == QLatin1StringView("LAN"))
        return entry.LanIpAddress;
    return {};
}

QString expandPlaceholders(const DeviceEntry& entry, const QString& text)
{
    if (!text.contains(QLatin1Char('<')))
        return text;
    const std::pair<const char*, QString> values[] = {
        {"<DeviceName>", entry.DeviceName},
        {"<FirmwareVersion>", entry.FirmwareVersion},
        {"<LastNetwork>", entry.LastNetwork},
        {"<GprsIpAddress>", entry.GprsIpAddress},
        {"<LanIpAddress>", entry.LanIpAddress},
        {"<LastUpdate>", entry.LastUpdate},
        {"<RemotePhrase>", entry.RemotePhrase},
        {"<RemotePort>", entry.remotePort},
        {"<SerialNumber>", entry.SerialNumber},
        {"<TargetName>", entry.TargetName},
        {"<VdSGprsPort>", entry.VdSGprsPort},
        {"<VdSLanPort>", entry.VdSLanPort},
        {"<LastIpAds>", lastIpAddress(entry)},
        {"<RemoteProt>", QString::number(entry.RemoteProt)},
        {"<GsmNumber>", entry.GsmNumber},
    };
    QString result = text;
    for (const auto& [placeholder, value] : values)
        result.replace(QLatin1StringView(placeholder), value, Qt::CaseSensitive);
    return result;
}
