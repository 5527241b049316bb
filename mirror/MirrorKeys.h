#pragma once

#include "link/NetworkKeys.h"
#include "shell/Settings.h"

// The stored settings of the mirror link, section "MirrorServer". Every
// reader and writer of these values goes through these declarations.
namespace MirrorKeys {
// The keys the network settings dialog edits are declared with the network's.
inline constexpr const BoolKey& Use = NetworkKeys::MirrorUse;
// The mirror port's own endpoint and its peer's.
inline constexpr TextKey LocalIPAddress{"MirrorServer", "LocalIPAddress", "127.0.0.1"};
inline constexpr const HexKey& LocalPort = NetworkKeys::MirrorLocalPort;
inline constexpr const TextKey& RemoteIPAds = NetworkKeys::MirrorRemoteIPAds;
inline constexpr const HexKey& RemotePort = NetworkKeys::MirrorRemotePort;
// This side's ID (absent: the program volume's serial number, see
// defaultMirrorLocalID) and the peer's, learnt from its Login.
inline constexpr TextKey LocalID{"MirrorServer", "LocalID"};
inline constexpr TextKey RemoteID{"MirrorServer", "RemoteID"};
// A Slave takes a mirror connection only from RemoteIPAds.
inline constexpr BoolKey AcceptOnlyRemoteIPAds{"MirrorServer", "AcceptOnlyRemoteIPAds", true};
// SyncReq this side takes at once, offered in Login.
inline constexpr IntKey Window{"MirrorServer", "Window", 512, false, {1, 32767}};
// Main ticks of the long waits of the link.
inline constexpr IntKey LongWaitTicks{"MirrorServer", "LongWaitTicks", 1092, false, {2, 32767}};
// Serial numbers deleted here and not yet confirmed by the peer.
inline constexpr TextKey DeletedDevices{"MirrorServer", "DeletedDevices"};
}  // namespace MirrorKeys
