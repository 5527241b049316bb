/*
 * Helpers shared by the action tests: a device entry with fixed values, reading and writing of
 * whole files, and a push endpoint on a local server.
 */
#pragma once

#include "register/DeviceEntry.h"
#include "support/LocalHttpServer.h"

#include <QFile>
#include <QString>

// The GPRS and LAN addresses differ, so a result shows which of them the network selected.
inline DeviceEntry makeEntry(const QString& serial, const QString& name, const QString& network = QStringLiteral("LAN"))
{
    DeviceEntry e;
    e.serialNumber = serial;
    e.targetName = QStringLiteral("TX-2000");
    e.deviceName = name;
    e.firmwareVersion = QStringLiteral("5.43");
    e.lastNetwork = network;
    e.gprsIpAddress = QStringLiteral("198.51.100.7");
    e.lanIpAddress = QStringLiteral("10.0.0.7");
    e.lastUpdate = QStringLiteral("2026-01-02 03:04:05");
    e.remotePort = QStringLiteral("8000");
    return e;
}

// A file that cannot be opened reads like an empty one; test for existence separately.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure too.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The push service's message path on a local endpoint, answered with 200
// (or, silent, never).
inline const QString kPushPath = QStringLiteral("/1/messages.xml");

inline QString servePush(LocalHttpServer& server, bool silent = false)
{
    server.setAnswer(kPushPath, {200, "<hash><status>1</status></hash>", silent});
    return server.url(QString()).toString();
}
