/*
 * Fills MirrorSettings from the settings store, with a default for each key, and writes the peer's
 * ID back under the key it is read from.
 */
#include "mirror/MirrorSettings.h"

#include "shell/Files.h"
#include "shell/Paths.h"
#include "shell/Settings.h"


namespace {
const QString Section = QLatin1String(MirrorSettingKey::Section);
}

QString DefaultMirrorLocalID()
{
    // Zero-padded to 8 digits, so a serial of 0x1A2B gives "00001A2B".
    return QStringLiteral("%1").arg(VolumeSerialOf(ProgramFolder()), 8, 16, QLatin1Char('0')).toUpper();
}

MirrorSettings MirrorSettings::FromStore()
{
    MirrorSettings settings;
    settings.use = GetSettingBool(Section, QStringLiteral("Use"), false);
    settings.localID = GetSettingString(Section, QStringLiteral("LocalID"), DefaultMirrorLocalID());
    settings.remoteID = GetSettingString(Section, QLatin1String(MirrorSettingKey::RemoteID), QString());
    settings.remoteIPAds = GetSettingString(Section, QStringLiteral("RemoteIPAds"), QStringLiteral("127.0.0.1"));
    settings.acceptOnlyRemoteIPAds = GetSettingBool(Section, QStringLiteral("AcceptOnlyRemoteIPAds"), true);
    settings.notifyOnProblems =
        GetSettingBool(QStringLiteral("Notifications"), QStringLiteral("NotifyOnMirrorServerProblems"), false);
    settings.window = GetSettingInt(Section, QStringLiteral("Window"), 512);
    // A stored 0 becomes 2 and 50000 becomes 32767. At 55 ms a tick, the default of 1092 is about
    // 60 seconds.
    settings.longWaitTicks = qBound(2, int(GetSettingInt(Section, QStringLiteral("LongWaitTicks"), 1092)), 32767);
    return settings;
}

void SaveMirrorRemoteID(const QString& id)
{
    SaveSettingString(Section, QLatin1String(MirrorSettingKey::RemoteID), id);
}
