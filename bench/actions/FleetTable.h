#pragma once

#include "register/DeviceEntry.h"
#include "register/DeviceTable.h"

#include <QString>

#include <map>
#include <memory>

// Devices as a fleet's reports fill them in, each one different.
inline DeviceEntry device(int i)
{
    DeviceEntry e;
    e.serialNumber = QString::number(10000000 + i);
    e.targetName = QStringLiteral("TX-2000");
    e.deviceName = QStringLiteral("Anlage %1, Halle \"%2\"").arg(i).arg(i % 7);
    e.firmwareVersion = QStringLiteral("5.43");
    e.lastNetwork = i % 2 == 0 ? QStringLiteral("GPRS") : QStringLiteral("LAN");
    e.gprsIpAddress = QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255);
    e.lanIpAddress = QStringLiteral("192.168.%1.%2").arg(i >> 8 & 255).arg(i & 255);
    e.gsmNumber = QStringLiteral("+491701234567");
    e.lastUpdate = QStringLiteral("2026-12-15 10:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    e.remotePort = QStringLiteral("8000");
    e.remotePhrase = QStringLiteral("phrase");
    e.vdsGprsPort = QStringLiteral("9002");
    e.vdsLanPort = QStringLiteral("9001");
    e.remoteProt = 51;
    return e;
}

// One table per size, built once, newest report first as a new install
// shows it: the rows' display order is not the order they were made in.
inline const DeviceTable& tableOf(int rows)
{
    static std::map<int, std::unique_ptr<DeviceTable>> tables;
    auto& table = tables[rows];
    if (!table) {
        table = std::make_unique<DeviceTable>();
        table->setSortOrder(QStringLiteral("LastUpdate desc"));
        for (int i = 0; i < rows; ++i)
            table->upsertDeviceRow(device(i));
    }
    return *table;
}
