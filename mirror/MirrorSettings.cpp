/*
 * Reads the mirror link's stored settings and endpoints into plain structs and writes back the
 * peer's ID. The structs are copies: a later change in the store shows only after another
 * fromStore.
 */
#include "mirror/MirrorSettings.h"

#include "actions/ActionKeys.h"
#include "mirror/MirrorKeys.h"
#include "shell/Files.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

QString defaultMirrorLocalID()
{
    // Padded with zeros to 8 digits, then upper case: 0x1a2b becomes "00001A2B".
    return QStringLiteral("%1").arg(volumeSerialOf(programFolder()), 8, 16, QLatin1Char('0')).toUpper();
}

MirrorSettings MirrorSettings::fromStore()
{
    MirrorSettings settings;
    settings.use = readSetting(MirrorKeys::Use);
    settings.localID = readSetting(MirrorKeys::LocalID, defaultMirrorLocalID());
    settings.remoteID = readSetting(MirrorKeys::RemoteID);
    settings.remoteAddress = readSetting(MirrorKeys::RemoteIPAds);
    settings.acceptOnlyRemoteAddress = readSetting(MirrorKeys::AcceptOnlyRemoteIPAds);
    settings.notifyOnProblems = readSetting(ActionKeys::NotifyOnMirrorServerProblems);
    settings.window = readSetting(MirrorKeys::Window);
    // Keeps the tick count between 2 and 32767 whatever is stored: 0 becomes 2, 40000 becomes
    // 32767.
    settings.longWaitTicks = qBound(2, int(readSetting(MirrorKeys::LongWaitTicks)), 32767);
    return settings;
}

MirrorEndpoints MirrorEndpoints::fromStore()
{
    MirrorEndpoints endpoints;
    endpoints.localAddress = readSetting(MirrorKeys::LocalIPAddress);
    endpoints.localPort = readSetting(MirrorKeys::LocalPort);
    endpoints.remoteAddress = readSetting(MirrorKeys::RemoteIPAds);
    endpoints.remotePort = readSetting(MirrorKeys::RemotePort);
    return endpoints;
}

void saveMirrorRemoteID(const QString& id) { writeSetting(MirrorKeys::RemoteID, id); }
