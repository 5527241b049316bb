#include "mirror/MirrorSettings.h"

#include "shell/Files.h"
#include "shell/Paths.h"
#include "shell/Settings.h"


namespace {
const QString Section = QLatin1String(MirrorSettingKey::Section);
}

QString defaultMirrorLocalID()
{
    return QStringLiteral("%1").arg(volumeSerialOf(programFolder()), 8, 16, QLatin1Char('0')).toUpper();
}

MirrorSettings MirrorSettings::fromStore()
{
    MirrorSettings settings;
    settings.use = getSettingBool(Section, QStringLiteral("Use"), false);
    settings.localID = getSettingString(Section, QStringLiteral("LocalID"), defaultMirrorLocalID());
    settings.remoteID = getSettingString(Section, QLatin1String(MirrorSettingKey::RemoteID), QString());
    settings.remoteAddress = getSettingString(Section, QStringLiteral("RemoteIPAds"), QStringLiteral("127.0.0.1"));
    settings.acceptOnlyRemoteAddress = getSettingBool(Section, QStringLiteral("AcceptOnlyRemoteIPAds"), true);
    settings.notifyOnProblems =
        getSettingBool(QStringLiteral("Notifications"), QStringLiteral("NotifyOnMirrorServerProblems"), false);
    settings.window = getSettingInt(Section, QStringLiteral("Window"), 512);
    settings.longWaitTicks = qBound(2, int(getSettingInt(Section, QStringLiteral("LongWaitTicks"), 1092)), 32767);
    return settings;
}

void saveMirrorRemoteID(const QString& id)
{
    saveSettingString(Section, QLatin1String(MirrorSettingKey::RemoteID), id);
}
