#pragma once

#include "shell/Settings.h"

// The stored settings of the mirror link, section "MirrorServer". Every
// reader and writer of these values goes through these declarations.
namespace MirrorKeys {
inline constexpr BoolKey Use{"MirrorServer", "Use", false};
// The mirror port's own endpoint and its peer's.
inline constexpr TextKey LocalIPAddress{"MirrorServer", "LocalIPAddress", "127.0.0.1"};
inline constexpr HexKey LocalPort{"MirrorServer", "LocalPort", 55000, true};
inline constexpr TextKey RemoteIPAds{"MirrorServer", "RemoteIPAds", "127.0.0.1"};
inline constexpr HexKey RemotePort{"MirrorServer", "RemotePort", 55000, true};
// This side's ID (absent: the program volume's serial number, see
// defaultMirrorLocalID) and the peer's, learnt from its Login.
inline constexpr TextKey LocalID{"MirrorServer", "LocalID"};
inline constexpr TextKey RemoteID{"MirrorServer", "RemoteID"};
// A Slave takes a mirror connection only from RemoteIPAds.
inline constexpr BoolKey AcceptOnlyRemoteIPAds{"MirrorServer", "AcceptOnlyRemoteIPAds", true};
// SyncReq this side takes at once, offered in Login.
inline constexpr IntKey Window{"MirrorServer", "Window", 512};
// Main ticks of the long waits of the link.
inline constexpr IntKey LongWaitTicks{"MirrorServer", "LongWaitTicks", 1092};
// Serial numbers deleted here and not yet confirmed by the peer.
inline constexpr TextKey DeletedDevices{"MirrorServer", "DeletedDevices"};
}  // namespace MirrorKeys
