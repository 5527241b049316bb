#include "link/TextEncoder.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoder, FormTextKeepsSeparatorsAndEmptiesTheCallersText)
{
    TextEncoder encoder;
    EXPECT_EQ(encoder.mechanism(), 5);
    encoder.setMechanism(2);
    // The message arrives as UTF-8 bytes, one character per byte.
    QString text = QStringLiteral("&title=Talu (1)&message=") + QString::fromLatin1(QStringLiteral("Grüße a+b/c?%#").toUtf8());
    const QString encoded = encoder.encode(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(encoded, QStringLiteral("&title=Talu%20%281%29&message=Gr%C3%BC%C3%9Fe%20a%2Bb%2Fc%3F%25%23"));

    QString coded = encoded;
    EXPECT_EQ(QString::fromUtf8(encoder.decode(coded).toLatin1()),
              QStringLiteral("&title=Talu (1)&message=Grüße a+b/c?%#"));
    EXPECT_TRUE(coded.isEmpty());

    // Characters beyond one byte are sent as their UTF-8 bytes.
    QString wide = QStringLiteral("€");
    EXPECT_EQ(encoder.encode(wide), QStringLiteral("%E2%82%AC"));
}

TEST(TextEncoder, FailuresGiveAnEmptyResult)
{
    TextEncoder encoder;
    encoder.setMechanism(2);
    for (const char* bad : {"%", "%4", "%G1", "ab%zz"}) {
        QString coded = QString::fromLatin1(bad);
        EXPECT_TRUE(encoder.decode(coded).isEmpty()) << bad;
        EXPECT_TRUE(coded.isEmpty());
    }
    encoder.setMechanism(99);
    QString text = QStringLiteral("x");
    EXPECT_TRUE(encoder.encode(text).isEmpty());
    EXPECT_TRUE(text.isEmpty());

    encoder.setMechanism(5);
    text = QStringLiteral("base64 text");
    QString coded = encoder.encode(text);
    EXPECT_EQ(encoder.decode(coded), QStringLiteral("base64 text"));
}

}  // namespace
