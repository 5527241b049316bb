#include "link/ports/LinkPortSettings.h"

#include "shell/Settings.h"

LinkPortSettings LinkPortSettings::fromStore(int instanceNumber)
{
    const QString network = QStringLiteral("Network");
    const QString mirror = QStringLiteral("MirrorServer");
    const QString loopback = QStringLiteral("127.0.0.1");
    LinkPortSettings settings;
    settings.port = getSettingHex(network, QStringLiteral("Port"), 50000 + instanceNumber);
    settings.answerPort = getSettingHex(network, QStringLiteral("AnswerPort"), 51000 + instanceNumber);
    settings.callBackPort = getSettingHex(network, QStringLiteral("CallBackPort"), 52000 + instanceNumber);
    settings.localIPAddress = getSettingString(network, QStringLiteral("LocalIPAddress"), loopback);
    settings.mirrorLocalIPAddress = getSettingString(mirror, QStringLiteral("LocalIPAddress"), loopback);
    settings.mirrorLocalPort = getSettingHex(mirror, QStringLiteral("LocalPort"), 55000 + instanceNumber);
    settings.mirrorRemoteAddress = getSettingString(mirror, QStringLiteral("RemoteIPAds"), loopback);
    settings.mirrorRemotePort = getSettingHex(mirror, QStringLiteral("RemotePort"), 55000 + instanceNumber);
    return settings;
}
