#pragma once

#include <QString>
#include <QtGlobal>

// The settings of the mirror link (MirrorKeys, and
// "Notifications"/"NotifyOnMirrorServerProblems"), read when the link
// (re)starts.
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

// Where the mirror port is and where its peer is, read once at start-up.
struct MirrorEndpoints {
    QString localAddress = QStringLiteral("127.0.0.1");
    qint32 localPort = 0;  // where a Slave listens
    QString remoteAddress = QStringLiteral("127.0.0.1");
    qint32 remotePort = 0;

    // The stored endpoints; the ports default to 55000 plus the instance number.
    static MirrorEndpoints fromStore();
};

// The peer's ID learnt from its Login.
void saveMirrorRemoteID(const QString& id);
// LocalID when none is stored: the program volume's serial number.
QString defaultMirrorLocalID();
