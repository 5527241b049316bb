#pragma once

#include <QString>

// One device's record, fields in declared order. Lengths are the cut lengths
// applied when a report is parsed and the widths of the database columns.
// An address of "*" means the record does not carry that address.
struct DeviceEntry {
    QString serialNumber;     // 9, the key
    QString targetName;       // 32
    QString deviceName;       // 64
    QString firmwareVersion;  // 5
    QString lastNetwork;      // 4, "GPRS" or "LAN"
    QString gprsIpAddress;    // 15
    QString gsmNumber;        // 20
    QString lanIpAddress;     // 15
    QString lastUpdate;       // 19, "YYYY-MM-DD hh:mm:ss"
    QString remotePhrase;     // 32
    QString remotePort;       // 5
    QString vdsLanPort;       // 5
    QString vdsGprsPort;      // 5
    qint16 remoteProt = 0;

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
