#include "link/LinkCrc32.h"
#include "link/LinkText.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The checksum one bit at a time, straight from the definition: register
// preset to the complement of start, result complemented.
quint32 bitwiseCrc(QByteArrayView bytes, quint32 start)
{
    quint32 reg = ~start;
    for (const char c : bytes) {
        reg ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1u) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return ~reg;
}

TEST(linkCrc32, StandardCheckValueWithStartZero)
{
    EXPECT_EQ(linkCrc32("123456789", 0), 0xCBF43926u);
    EXPECT_EQ(linkCrc32("", 0), 0u);
    EXPECT_EQ(linkCrc32("", 0x12345678u), 0x12345678u);
}

TEST(linkCrc32, ContinuedChecksumEqualsChecksumOfConcatenation)
{
    const QByteArray a("ABCDEFGH\t12345678\tGPRS");
    const QByteArray b(QByteArray("\x00\xff\x80 tail", 9));
    for (const quint32 seed : {0u, DefaultLinkSeed, 0xFFFFFFFFu}) {
        EXPECT_EQ(linkCrc32(b, linkCrc32(a, seed)), linkCrc32(a + b, seed)) << seed;
    }
}

// The fast forms (eight bytes per table step, carry-less folding of 16-byte
// blocks with the odd bytes in front by table) against the definition, for
// every length across the block and lane boundaries, at every alignment.
TEST(linkCrc32, FastFormsEqualTheDefinitionForAllLengthsAlignmentsAndSeeds)
{
    QByteArray data(700 + 16, '\0');
    QRandomGenerator random(20261215);
    for (char& c : data)
        c = static_cast<char>(random.bounded(256));
    for (const quint32 seed : {0u, DefaultLinkSeed, 0xFFFFFFFFu, 0x80000001u}) {
        for (qsizetype length = 0; length <= 700; ++length) {
            for (qsizetype offset = 0; offset < 16; offset += (length < 80 ? 1 : 5)) {
                const QByteArrayView bytes = QByteArrayView(data).sliced(offset, length);
                const quint32 expected = bitwiseCrc(bytes, seed);
                ASSERT_EQ(linkCrc32(bytes, seed), expected) << "length " << length << " offset " << offset;
                ASSERT_EQ(linkCrc32Portable(bytes, seed), expected) << "length " << length << " offset " << offset;
            }
        }
    }
    // All-ones and all-zero blocks, where a folding slip shows first.
    for (const char fill : {'\0', '\xff'}) {
        const QByteArray block(256, fill);
        EXPECT_EQ(linkCrc32(block, DefaultLinkSeed), bitwiseCrc(block, DefaultLinkSeed)) << int(fill);
    }
}

TEST(LinkText, hex32Text)
{
    struct Case {
        qint32 value;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {0, 8, "00000000"},
        {-1, 8, "FFFFFFFF"},
        {-1, 2, "FFFFFFFF"},
        {0xCBF4, 8, "0000CBF4"},
        {0x7FFFFFFF, 0, "7FFFFFFF"},
        {255, 1, "FF"},
        {10, 4, "000A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex32Text(c.value, c.width), QLatin1String(c.expected)) << c.value << " " << c.width;
}

TEST(LinkText, HexByteAndHexDump)
{
    EXPECT_EQ(hexByte(0), QStringLiteral("00"));
    EXPECT_EQ(hexByte(15), QStringLiteral("0F"));
    EXPECT_EQ(hexByte(0xAB), QStringLiteral("AB"));
    EXPECT_EQ(hexDump("AB", QStringLiteral(" "), false), QStringLiteral("41 42 "));
    EXPECT_EQ(hexDump("", QStringLiteral(" "), true), QString());
    EXPECT_EQ(hexDump(QByteArray("\x00\xff", 2), QString(), false), QStringLiteral("00FF"));

    const QByteArray seventeen(17, 'A');
    QString expected;
    for (int i = 0; i < 16; ++i)
        expected += QStringLiteral("41 ");
    expected += QStringLiteral("\r\n41 ");
    EXPECT_EQ(hexDump(seventeen, QStringLiteral(" "), true), expected);
    // Exactly 16 bytes end in the line break.
    EXPECT_TRUE(hexDump(QByteArray(16, 'A'), QStringLiteral(" "), true).endsWith(QStringLiteral("41 \r\n")));
}

}  // namespace
