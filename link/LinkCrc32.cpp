#include "link/LinkCrc32.h"

#include "shell/Settings.h"

#include <array>

namespace {

// tables[0] is the classic table of 256 entries; tables[1..7] are derived
// from it so eight bytes are folded per step (same result, ~6x faster).
using CrcTables = std::array<std::array<quint32, 256>, 8>;

CrcTables buildTables()
{
    CrcTables tables{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 entry = i;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 1u) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        tables[0][i] = entry;
    }
    for (quint32 i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    return tables;
}

// Built on first use and kept (thread-safe static initialisation).
const CrcTables& crcTables()
{
    static const CrcTables tables = buildTables();
    return tables;
}

quint32 littleEndian32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint32 g_linkSeed = DefaultLinkSeed;

}  // namespace

quint32 LinkCrc32(QByteArrayView text, quint32 start)
{
    const CrcTables& t = crcTables();
    quint32 reg = ~start;
    const auto* p = reinterpret_cast<const uchar*>(text.data());
    qsizetype n = text.size();
    for (; n >= 8; n -= 8, p += 8) {
        const quint32 one = littleEndian32(p) ^ reg;
        const quint32 two = littleEndian32(p + 4);
        reg = t[7][one & 0xFFu] ^ t[6][(one >> 8) & 0xFFu] ^ t[5][(one >> 16) & 0xFFu] ^ t[4][one >> 24]
              ^ t[3][two & 0xFFu] ^ t[2][(two >> 8) & 0xFFu] ^ t[1][(two >> 16) & 0xFFu] ^ t[0][two >> 24];
    }
    for (; n > 0; --n, ++p)
        reg = t[0][(reg ^ *p) & 0xFFu] ^ (reg >> 8);
    return ~reg;
}

quint32 LinkSeed() { return g_linkSeed; }

void SetLinkSeed(quint32 seed) { g_linkSeed = seed; }

quint32 LoadLinkSeed()
{
    g_linkSeed = static_cast<quint32>(GetSettingHex(QStringLiteral("Network"), QStringLiteral("LinkSeed"),
                                                    static_cast<qint32>(DefaultLinkSeed)));
    return g_linkSeed;
}
