#include "link/LinkCrc32.h"

#include "shell/Settings.h"

#include <array>

namespace {

using CrcTable = std::array<quint32, 256>;

CrcTable buildTable()
{
    CrcTable table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 entry = i;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 1u) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        table[i] = entry;
    }
    return table;
}

// Built on first use and kept (thread-safe static initialisation).
const CrcTable& crcTable()
{
    static const CrcTable table = buildTable();
    return table;
}

quint32 g_linkSeed = DefaultLinkSeed;

}  // namespace

quint32 LinkCrc32(QByteArrayView text, quint32 start)
{
    const CrcTable& table = crcTable();
    quint32 reg = ~start;
    for (const char c : text)
        reg = table[(reg ^ static_cast<quint8>(c)) & 0xFFu] ^ (reg >> 8);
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
