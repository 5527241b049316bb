#pragma once

#include "register/DeviceEntry.h"

#include <QString>

// A complete entry as a GPRS report would give it.
inline DeviceEntry makeEntry(const QString& serial, const QString& lastUpdate = QStringLiteral("2026-01-02 03:04:05"))
{
    DeviceEntry e;
    e.SerialNumber = serial;
    e.TargetName = QStringLiteral("TX-2000");
    e.DeviceName = QStringLiteral("Site ") + serial;
    e.FirmwareVersion = QStringLiteral("5.43");
    e.LastNetwork = QStringLiteral("GPRS");
    e.GprsIpAddress = QStringLiteral("10.1.2.3");
    e.GsmNumber = QStringLiteral("+4917012345");
    e.LanIpAddress = QStringLiteral("*");
    e.LastUpdate = lastUpdate;
    e.RemotePhrase = QStringLiteral("phrase");
    e.remotePort = QStringLiteral("8000");
    e.VdSLanPort = QStringLiteral("9001");
    e.VdSGprsPort = QStringLiteral("9002");
    e.RemoteProt = 51;
    return e;
}
