/*
 * Builds the port settings from the "Network" and "MirrorServer" sections, using a default for
 * each value.
 */
#include "link/ports/LinkPortSettings.h"

#include "shell/Settings.h"

LinkPortSettings LinkPortSettings::FromStore(int instanceNumber)
{
    const QString network = QStringLiteral("Network");
    const QString mirror = QStringLiteral("MirrorServer");
    const QString loopback = QStringLiteral("127.0.0.1");
    LinkPortSettings settings;
    // Adding the instance number keeps instances on one machine apart: instance 2 defaults to
    // 50002, 51002, 52002 and 55002. The bases lie 1000 apart, so instance 1000 would default to
    // instance 0's answer port.
    settings.port = GetSettingHex(network, QStringLiteral("Port"), 50000 + instanceNumber);
    settings.answerPort = GetSettingHex(network, QStringLiteral("AnswerPort"), 51000 + instanceNumber);
    settings.callBackPort = GetSettingHex(network, QStringLiteral("CallBackPort"), 52000 + instanceNumber);
    settings.localIPAddress = GetSettingString(network, QStringLiteral("LocalIPAddress"), loopback);
    settings.mirrorLocalIPAddress = GetSettingString(mirror, QStringLiteral("LocalIPAddress"), loopback);
    settings.mirrorLocalPort = GetSettingHex(mirror, QStringLiteral("LocalPort"), 55000 + instanceNumber);
    settings.mirrorRemoteIPAds = GetSettingString(mirror, QStringLiteral("RemoteIPAds"), loopback);
    settings.mirrorRemotePort = GetSettingHex(mirror, QStringLiteral("RemotePort"), 55000 + instanceNumber);
    // The listen address and the UDP buffer size keep their header defaults.
    return settings;
}
