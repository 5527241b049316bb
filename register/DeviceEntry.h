#pragma once

#include <QString>

// One device's record, fields in declared order. Lengths are the cut lengths
// applied when a report is parsed and the widths of the database columns.
// An address of "*" means the record does not carry that address.
struct DeviceEntry {
    QString SerialNumber;     // 9, the key
    QString TargetName;       // 32
    QString DeviceName;       // 64
    QString FirmwareVersion;  // 5
    QString LastNetwork;      // 4, "GPRS" or "LAN"
    QString GprsIpAddress;    // 15
    QString GsmNumber;        // 20
    QString LanIpAddress;     // 15
    QString LastUpdate;       // 19, "YYYY-MM-DD hh:mm:ss"
    QString RemotePhrase;     // 32
    QString remotePort;       // 5
    QString VdSLanPort;       // 5
    QString VdSGprsPort;      // 5
    qint16 RemoteProt = 0;

    bool operator==(const DeviceEntry&) const = default;
};

namespace DeviceField {
inline constexpr int SerialNumberLength = 9;
inline constexpr int TargetNameLength = 32;
inline constexpr int DeviceNameLength = 64;
inline constexpr int FirmwareVersionLength = 5;
inline constexpr int LastNetworkLength = 4;
inline constexpr int IpAddressLength = 15;
inline constexpr int GsmNumberLength = 20;
inline constexpr int LastUpdateLength = 19;
inline constexpr int RemotePhraseLength = 32;
inline constexpr int PortLength = 5;
}  // namespace DeviceField
