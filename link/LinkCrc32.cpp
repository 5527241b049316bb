#include "link/LinkCrc32.h"

#include "link/NetworkKeys.h"
#include "shell/Settings.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TALU_CRC_CLMUL 1
#include <immintrin.h>
#endif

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

// Runs the register (not complemented) over n bytes.
quint32 tableUpdate(quint32 reg, const uchar* p, qsizetype n)
{
    const CrcTables& t = crcTables();
    for (; n >= 8; n -= 8, p += 8) {
        const quint32 one = littleEndian32(p) ^ reg;
        const quint32 two = littleEndian32(p + 4);
        reg = t[7][one & 0xFFu] ^ t[6][(one >> 8) & 0xFFu] ^ t[5][(one >> 16) & 0xFFu] ^ t[4][one >> 24]
              ^ t[3][two & 0xFFu] ^ t[2][(two >> 8) & 0xFFu] ^ t[1][(two >> 16) & 0xFFu] ^ t[0][two >> 24];
    }
    for (; n > 0; --n, ++p)
        reg = t[0][(reg ^ *p) & 0xFFu] ^ (reg >> 8);
    return reg;
}

#ifdef TALU_CRC_CLMUL

// Below this the table is as fast as setting up the folding.
constexpr qsizetype ClmulMinimum = 32;

// Folding by carry-less multiplication (the reflected form of the method in
// Intel's paper on CRC with PCLMULQDQ). A pair {x^(D+32), x^(D-32)} mod P,
// bit-reflected and shifted by one, moves a 128-bit lane D bits forward.
alignas(16) constexpr quint64 FoldBy1[2] = {0x1751997d0ull, 0x0ccaa009eull};  // 128 bits
alignas(16) constexpr quint64 FoldBy2[2] = {0x0f1da05aaull, 0x15a546366ull};  // 256 bits
alignas(16) constexpr quint64 FoldBy3[2] = {0x03db1ecdcull, 0x174359406ull};  // 384 bits
alignas(16) constexpr quint64 FoldBy4[2] = {0x154442bd4ull, 0x1c6e41596ull};  // 512 bits
// The reduction: the four 32-bit words of the last lane, three of them moved
// onto the fourth at once (x^127, x^95, x^63 mod P, reflected), then the
// Barrett pair (P, floor(x^64 / P)).
alignas(16) constexpr quint64 WordsOneTwo[2] = {0x09ba54c6full, 0x0ccaa009eull};
alignas(16) constexpr quint64 WordThree[2] = {0x0b8bc6765ull, 0};
alignas(16) constexpr quint64 Barrett[2] = {0x1db710641ull, 0x1f7011641ull};

bool hasClmul()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return has;
}

__m128i load(const uchar* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__m128i constant(const quint64* k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(k)); }

// The lane x moved forward by the distance of k (not yet added to anything).
__attribute__((target("pclmul,sse4.1"))) inline __m128i moved(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Byte shuffles for the last partial block: sixteen bytes read from offset r
// move a lane r bytes down (offset 16 + r) or 16 - r bytes up (offset r);
// 0x80 clears a byte.
alignas(16) constexpr quint8 ShiftTable[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
};

// Runs the register over n bytes, n at least 16. The block addresses do not
// depend on n, so the loads start before the caller's length is known; the
// last lanes are moved by their own distances side by side, not one after the
// other, which keeps short frames short.
__attribute__((target("pclmul,sse4.1"))) quint32 clmulUpdate(quint32 reg, const uchar* p, qsizetype n)
{
    __m128i x = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    p += 16;
    n -= 16;
    if (n >= 48) {
        const __m128i by4 = constant(FoldBy4);
        __m128i x2 = load(p);
        __m128i x3 = load(p + 16);
        __m128i x4 = load(p + 32);
        p += 48;
        n -= 48;
        for (; n >= 64; n -= 64, p += 64) {
            x = _mm_xor_si128(moved(x, by4), load(p));
            x2 = _mm_xor_si128(moved(x2, by4), load(p + 16));
            x3 = _mm_xor_si128(moved(x3, by4), load(p + 32));
            x4 = _mm_xor_si128(moved(x4, by4), load(p + 48));
        }
        x = _mm_xor_si128(_mm_xor_si128(moved(x, constant(FoldBy3)), moved(x2, constant(FoldBy2))),
                          _mm_xor_si128(moved(x3, constant(FoldBy1)), x4));
    }
    switch (n / 16) {
    case 3:
        x = _mm_xor_si128(_mm_xor_si128(moved(x, constant(FoldBy3)), moved(load(p), constant(FoldBy2))),
                          _mm_xor_si128(moved(load(p + 16), constant(FoldBy1)), load(p + 32)));
        p += 48;
        break;
    case 2:
        x = _mm_xor_si128(_mm_xor_si128(moved(x, constant(FoldBy2)), moved(load(p), constant(FoldBy1))),
                          load(p + 16));
        p += 32;
        break;
    case 1:
        x = _mm_xor_si128(moved(x, constant(FoldBy1)), load(p));
        p += 16;
        break;
    default:
        break;
    }
    const qsizetype r = n % 16;
    if (r != 0) {
        // The lane and the last r bytes are 16 + r bytes: the lane's first r
        // bytes, as a block of their own, move onto the last 16 bytes, which
        // are the lane's other bytes followed by the r new ones.
        const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ShiftTable + r));
        const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ShiftTable + 16 + r));
        const __m128i last = load(p + r - 16);
        const __m128i rest = _mm_blendv_epi8(last, _mm_shuffle_epi8(x, down), up);
        x = _mm_xor_si128(moved(_mm_shuffle_epi8(x, up), constant(FoldBy1)), rest);
    }

    // 128 bits to 64 in one step, then Barrett reduction to 32.
    const __m128i zero = _mm_setzero_si128();
    const __m128i oneTwo = _mm_unpacklo_epi32(x, zero);
    const __m128i threeFour = _mm_unpackhi_epi32(x, zero);
    const __m128i k12 = constant(WordsOneTwo);
    x = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(oneTwo, k12, 0x00), _mm_clmulepi64_si128(oneTwo, k12, 0x11)),
                      _mm_xor_si128(_mm_clmulepi64_si128(threeFour, constant(WordThree), 0x00),
                                    _mm_srli_si128(x, 12)));
    const __m128i low32 = _mm_setr_epi32(-1, 0, 0, 0);
    const __m128i barrett = constant(Barrett);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<quint32>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

#endif

quint32 g_linkSeed = DefaultLinkSeed;

}  // namespace

quint32 linkCrc32(QByteArrayView text, quint32 start)
{
    const auto* p = reinterpret_cast<const uchar*>(text.data());
    const qsizetype n = text.size();
#ifdef TALU_CRC_CLMUL
    if (n >= ClmulMinimum && hasClmul())
        return ~clmulUpdate(~start, p, n);
#endif
    return ~tableUpdate(~start, p, n);
}

quint32 linkCrc32Portable(QByteArrayView text, quint32 start)
{
    return ~tableUpdate(~start, reinterpret_cast<const uchar*>(text.data()), text.size());
}

quint32 linkSeed() { return g_linkSeed; }

void setLinkSeed(quint32 seed) { g_linkSeed = seed; }

quint32 loadLinkSeed()
{
    g_linkSeed = static_cast<quint32>(readSetting(NetworkKeys::LinkSeed));
    return g_linkSeed;
}
