#pragma once

#include <QString>
#include <QtGlobal>

// The settings of the mirror link, section "MirrorServer" (and
// "Notifications"/"NotifyOnMirrorServerProblems"), read when the link
// (re)starts. The ports are the mirror port's endpoints of LinkPortSettings.
struct MirrorSettings {
    bool use = false;
    QString localID;
    QString remoteID;
    QString remoteAddress = QStringLiteral("127.0.0.1");
    // A Slave takes a mirror connection only from remoteAddress.
    bool acceptOnlyRemoteAddress = true;
    bool notifyOnProblems = false;
    // SyncReq this side takes at once, offered in Login; 1 or less offers none
    // and so keeps the exchange one row at a time.
    int window = 512;
    // Main ticks of the long waits: a connection attempt, the pause before the
    // next one, the wait for the peer's Login, the pause after a disconnect.
    int longWaitTicks = 1092;

    // The stored values of this instance; localID defaults to the serial
    // number of the program's volume as 8 hexadecimal digits.
    static MirrorSettings fromStore();
};

namespace MirrorSettingKey {
inline constexpr const char* Section = "MirrorServer";
inline constexpr const char* RemoteID = "RemoteID";
inline constexpr const char* DeletedDevices = "DeletedDevices";
}  // namespace MirrorSettingKey

// The peer's ID learnt from its Login.
void saveMirrorRemoteID(const QString& id);
// LocalID when none is stored: the program volume's serial number.
QString defaultMirrorLocalID();
