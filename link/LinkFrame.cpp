#include "link/LinkFrame.h"

#include "link/LinkCrc32.h"

#include <QRandomGenerator>
#include <QtEndian>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <bit>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Two uppercase hex digits per byte value, first digit in the low byte.
struct HexPairs {
    quint16 pair[256];
    constexpr HexPairs() : pair()
    {
        for (int i = 0; i < 256; ++i)
            pair[i] = quint16(quint8(HexDigits[i >> 4]) | (quint8(HexDigits[i & 0xF]) << 8));
    }
};
constexpr HexPairs Hex;

// The eight digits of a checksum as they lie in memory, built in a register:
// comparing them against the received digits then waits on no store.
quint64 checksumDigits(quint32 crc)
{
    return quint64(Hex.pair[crc >> 24]) | (quint64(Hex.pair[(crc >> 16) & 0xFF]) << 16)
           | (quint64(Hex.pair[(crc >> 8) & 0xFF]) << 32) | (quint64(Hex.pair[crc & 0xFF]) << 48);
}

quint64 loadDigits(const char* p) { return qFromLittleEndian<quint64>(p); }

void writeChecksum(quint32 crc, char* out) { qToLittleEndian(checksumDigits(crc), out); }

#ifdef __SSE2__
struct Marks {
    quint32 dollars;
    quint32 blanks;
};

// Where the 16 bytes at p hold "$" and " ".
Marks marksOf(const char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return {static_cast<quint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('$')))),
            static_cast<quint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))))};
}
#endif

// Position of the first " $", or -1. The bytes are read sixteen at a time at
// the offsets the cipher has just written them (a wider load across two of
// its stores would wait for both to reach the cache), four such reads per step.
qsizetype findChecksumMark(QByteArrayView text)
{
    const char* begin = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
#ifdef __SSE2__
    quint64 blankBefore = 0;  // the byte before this step is a blank
    for (; i + 64 <= n; i += 64) {
        // Most steps hold no "$" at all: one test for all four reads.
        const __m128i dollar = _mm_set1_epi8('$');
        __m128i any = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k)
            any = _mm_or_si128(any, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i + 16 * k)), dollar));
        if (_mm_movemask_epi8(any) != 0) {
            quint64 dollars = 0;
            quint64 blanks = 0;
            for (int k = 0; k < 4; ++k) {
                const Marks m = marksOf(begin + i + 16 * k);
                dollars |= quint64(m.dollars) << (16 * k);
                blanks |= quint64(m.blanks) << (16 * k);
            }
            const quint64 marks = dollars & ((blanks << 1) | blankBefore);
            if (marks != 0)
                return i + std::countr_zero(marks) - 1;
        }
        blankBefore = begin[i + 63] == ' ' ? 1 : 0;
    }
    for (; i + 16 <= n; i += 16) {
        const Marks m = marksOf(begin + i);
        const quint64 marks = m.dollars & ((m.blanks << 1) | blankBefore);
        if (marks != 0)
            return i + std::countr_zero(marks) - 1;
        blankBefore = m.blanks >> 15;
    }
#endif
    // The rest one by one; begin[i - 1] also covers a blank at the end of
    // the last step.
    for (i = qMax<qsizetype>(i, 1); i < n; ++i) {
        if (begin[i] == '$' && begin[i - 1] == ' ')
            return i - 1;
    }
    return -1;
}

}  // namespace

QByteArray buildLinkFrame(QByteArrayView message, quint32 seed)
{
    QByteArray frame;
    const qsizetype unpadded = message.size() + 2 + 8 + 1;
    frame.reserve(unpadded + 15);
    frame.append(message);
    frame.append(" $", 2);
    char checksum[8];
    writeChecksum(linkCrc32(message, seed), checksum);
    frame.append(checksum, sizeof checksum);
    frame.append('\0');
    QRandomGenerator* random = QRandomGenerator::global();
    while (frame.size() % 16 != 0)
        frame.append(static_cast<char>(random->bounded(256)));
    return frame;
}

LinkFrameSpan checkLinkFrameSpan(QByteArrayView plain, quint32 seed)
{
    LinkFrameSpan check;
    const qsizetype at = findChecksumMark(plain);
    if (at < 0) {
        check.status = LinkFrameCheck::Status::ChecksumMissing;
        return check;
    }
    check.message = plain.first(at);
    check.received = plain.sliced(at + 2).first(qMin<qsizetype>(8, plain.size() - at - 2));
    const quint64 expected = checksumDigits(linkCrc32(check.message, seed));
    qToLittleEndian(expected, check.expected);
    const bool equal = check.received.size() == qsizetype(sizeof expected) && loadDigits(check.received.data()) == expected;
    check.status = equal ? LinkFrameCheck::Status::Ok : LinkFrameCheck::Status::ChecksumWrong;
    return check;
}

LinkFrameCheck checkLinkFrame(QByteArrayView plain, quint32 seed)
{
    const LinkFrameSpan span = checkLinkFrameSpan(plain, seed);
    LinkFrameCheck check;
    check.status = span.status;
    if (span.status == LinkFrameCheck::Status::ChecksumMissing)
        return check;
    check.message = span.message.toByteArray();
    check.received = span.received.toByteArray();
    check.expected = span.expectedText().toByteArray();
    return check;
}

LinkStreamCut cutLinkStream(QByteArrayView plain, quint32 seed, qsizetype maxFrame)
{
    constexpr qsizetype Block = 16;
    constexpr qsizetype MarkTail = 2 + 8 + 1;  // " $", checksum, NUL
    maxFrame = qMax(maxFrame, Block);
    const qsizetype at = findChecksumMark(plain);
    const qsizetype end = at < 0 ? -1 : (at + MarkTail + Block - 1) / Block * Block;
    if (at < 0 || end > maxFrame) {
        // No end within the limit: everything held so far is given up.
        if (plain.size() >= maxFrame || end > maxFrame)
            return {LinkStreamCut::Status::Bad, plain.size()};
        return {};
    }
    if (plain.size() < end)
        return {};
    const LinkFrameSpan check = checkLinkFrameSpan(plain.first(at + MarkTail), seed);
    const bool verified = check.status == LinkFrameCheck::Status::Ok && plain[at + MarkTail - 1] == '\0';
    return {verified ? LinkStreamCut::Status::Complete : LinkStreamCut::Status::Bad, end};
}
