#include "link/LinkCrc32.h"
#include "link/LinkText.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkCrc32, StandardCheckValueWithStartZero)
{
    EXPECT_EQ(LinkCrc32("123456789", 0), 0xCBF43926u);
    EXPECT_EQ(LinkCrc32("", 0), 0u);
    EXPECT_EQ(LinkCrc32("", 0x12345678u), 0x12345678u);
}

TEST(LinkCrc32, ContinuedChecksumEqualsChecksumOfConcatenation)
{
    const QByteArray a("ABCDEFGH\t12345678\tGPRS");
    const QByteArray b(QByteArray("\x00\xff\x80 tail", 9));
    for (const quint32 seed : {0u, DefaultLinkSeed, 0xFFFFFFFFu}) {
        EXPECT_EQ(LinkCrc32(b, LinkCrc32(a, seed)), LinkCrc32(a + b, seed)) << seed;
    }
}

TEST(LinkText, ConvertLongToHex)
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
        EXPECT_EQ(ConvertLongToHex(c.value, c.width), QLatin1String(c.expected)) << c.value << " " << c.width;
}

TEST(LinkText, HexByteAndHexDump)
{
    EXPECT_EQ(HexByte(0), QStringLiteral("00"));
    EXPECT_EQ(HexByte(15), QStringLiteral("0F"));
    EXPECT_EQ(HexByte(0xAB), QStringLiteral("AB"));
    EXPECT_EQ(HexDump("AB", QStringLiteral(" "), false), QStringLiteral("41 42 "));
    EXPECT_EQ(HexDump("", QStringLiteral(" "), true), QString());
    EXPECT_EQ(HexDump(QByteArray("\x00\xff", 2), QString(), false), QStringLiteral("00FF"));

    const QByteArray seventeen(17, 'A');
    QString expected;
    for (int i = 0; i < 16; ++i)
        expected += QStringLiteral("41 ");
    expected += QStringLiteral("\r\n41 ");
    EXPECT_EQ(HexDump(seventeen, QStringLiteral(" "), true), expected);
    // Exactly 16 bytes end in the line break.
    EXPECT_TRUE(HexDump(QByteArray(16, 'A'), QStringLiteral(" "), true).endsWith(QStringLiteral("41 \r\n")));
}

}  // namespace
