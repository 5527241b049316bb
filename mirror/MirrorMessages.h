#pragma once

#include "mirror/MirrorCodes.h"
#include "register/DeviceEntry.h"

#include <QString>

#include <optional>

// The texts of the mirror messages, free of sockets and state: a message is
// the character of its code, TAB and the payload.

QString buildMirrorMessage(MirrorMessageCode code, const QString& payload);

// The SyncReq payload of an entry: 14 fields, each followed by code 0, in the
// order SerialNumber, TargetName, FirmwareVersion, DeviceName, GsmNumber,
// LastUpdate, LastNetwork, GprsIpAddress, LanIpAddress, remotePort,
// RemoteProt (decimal), RemotePhrase, VdSGprsPort, VdSLanPort. Code 0 inside
// a value would shift every field behind it, so it becomes a blank.
QString buildSyncPayload(const DeviceEntry& entry);

// A received SyncReq payload as an entry, or the reason it cannot be applied.
// Only exactly 14 terminated fields, a serial number of 1 to 9 characters, a
// LastUpdate of the form "YYYY-MM-DD hh:mm:ss" and a 16-bit RemoteProt are
// taken; longer values are cut to their field lengths and control characters
// become blanks.
struct SyncPayload {
    std::optional<DeviceEntry> entry;
    QString serialNumber;  // as far as it could be read, for the answer
    QString problem;       // why the payload was refused
};
SyncPayload parseSyncPayload(const QString& payload);

// The serial number at the front of a payload: the text up to the first code
// 0 (or the whole text), as the answers name it.
QString syncPayloadSerial(const QString& payload);

// Login: LocalID, TAB, program version, and with a window of more than one
// the field "window=N" (how many SyncReq this side takes at once). A peer
// that knows no window reads only the first field.
QString buildLoginPayload(const QString& localID, const QString& version, int window);
struct LoginPayload {
    QString id;
    int window = 1;  // 1 when the peer named none
};
LoginPayload parseLoginPayload(const QString& payload);

inline constexpr int MaxMirrorWindow = 4096;

// Whether the text is a LastUpdate of the form "YYYY-MM-DD hh:mm:ss" with a
// real date and time. Such texts sort chronologically as text.
bool isLastUpdateText(const QString& text);
