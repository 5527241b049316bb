#pragma once

#include "register/DeviceEntry.h"

#include <QString>

// A complete entry as a GPRS report would give it.
inline DeviceEntry makeEntry(const QString& serial, const QString& lastUpdate = QStringLiteral("2026-01-02 03:04:05"))
{
    DeviceEntry e;
    e.serialNumber = serial;
    e.targetName = QStringLiteral("TX-2000");
    e.deviceName = QStringLiteral("Site ") + serial;
    e.firmwareVersion = QStringLiteral("5.43");
    e.lastNetwork = QStringLiteral("GPRS");
    e.gprsIpAddress = QStringLiteral("10.1.2.3");
    e.gsmNumber = QStringLiteral("+4917012345");
    e.lanIpAddress = QStringLiteral("*");
    e.lastUpdate = lastUpdate;
    e.remotePhrase = QStringLiteral("phrase");
    e.remotePort = QStringLiteral("8000");
    e.vdsLanPort = QStringLiteral("9001");
    e.vdsGprsPort = QStringLiteral("9002");
    e.remoteProt = 51;
    return e;
}
