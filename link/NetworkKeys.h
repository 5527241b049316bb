#pragma once

#include "shell/Settings.h"

// The stored settings of the device link, section "Network". Every reader
// and writer of these values goes through these declarations.
namespace NetworkKeys {
// Local address of every port but the mirror's.
inline constexpr TextKey LocalIPAddress{"Network", "LocalIPAddress", "127.0.0.1"};
// The address devices reach this server at; absent until the first run has
// asked for it, "?" when the look-up failed.
inline constexpr TextKey PublicIPAddress{"Network", "PublicIPAddress"};
// TaluUdp and the three TCP ports; the answer and call-back ports.
inline constexpr HexKey Port{"Network", "Port", 50000, true, AnyPortRange};
inline constexpr HexKey AnswerPort{"Network", "AnswerPort", 51000, true, AnyPortRange};
inline constexpr HexKey CallBackPort{"Network", "CallBackPort", 52000, true, AnyPortRange};
// The key phrase, protected per user; absent: the built-in phrase
// (DefaultAesPhrase).
inline constexpr TextKey AesPhrase{"Network", "AesPhrase"};
// Seed of the frame checksum; absent: DefaultLinkSeed.
inline constexpr HexKey LinkSeed{"Network", "LinkSeed", 0x5EED7A1C};
// The two web services that tell the public address.
inline constexpr TextKey PublicIPLookup1{"Network", "PublicIPLookup1", "http://checkip.dyndns.org/"};
inline constexpr TextKey PublicIPLookup2{"Network", "PublicIPLookup2", "http://api.ipify.org/"};
// The mirror connection as the network settings dialog edits it; the mirror
// link reads them as MirrorKeys.
inline constexpr BoolKey MirrorUse{"MirrorServer", "Use", false};
inline constexpr HexKey MirrorLocalPort{"MirrorServer", "LocalPort", 55000, true, FixedPortRange};
inline constexpr TextKey MirrorRemoteIPAds{"MirrorServer", "RemoteIPAds", "127.0.0.1"};
inline constexpr HexKey MirrorRemotePort{"MirrorServer", "RemotePort", 55000, true, FixedPortRange};
}  // namespace NetworkKeys
