#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320) over the bytes,
// continued from the checksum `start`: start 0 gives the standard CRC-32, and
// linkCrc32(b, linkCrc32(a, s)) == linkCrc32(a + b, s).
quint32 linkCrc32(QByteArrayView text, quint32 start);

// The same by table alone, as linkCrc32 computes it where the processor has
// no carry-less multiplication; kept callable so both forms can be compared.
quint32 linkCrc32Portable(QByteArrayView text, quint32 start);

// The seed every frame checksum and the key derivation start from. It must be
// the same in every device and Talu instance that share a link.
inline constexpr quint32 DefaultLinkSeed = 0x5EED7A1C;

quint32 linkSeed();
void setLinkSeed(quint32 seed);
// Reads "Network"/"LinkSeed" (default DefaultLinkSeed), makes it the current
// seed and returns it.
quint32 loadLinkSeed();
