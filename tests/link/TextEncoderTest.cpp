/*
 * Checks that clsCommonEncode codes and decodes text by the mechanism set beforehand, and that
 * failures give an empty string. Both calls empty the text passed in, so a test that needs it
 * again works on a copy.
 */
#include "link/clsCommonEncode.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoder, FormTextKeepsSeparatorsAndEmptiesTheCallersText)
{
    clsCommonEncode encoder;
    EXPECT_EQ(encoder.Mechanism(), 5);
    encoder.SetMechanism(2);
    // The message arrives as UTF-8 bytes, one character per byte.
    QString text = QStringLiteral("&title=Talu (1)&message=") + QString::fromLatin1(QStringLiteral("Grüße a+b/c?%#").toUtf8());
    const QString encoded = encoder.EncodeString(text);
    EXPECT_TRUE(text.isEmpty());
    // The ü arrives as the bytes C3 BC and becomes %C3%BC. The separators & and = stay as they
    // are, while a + or % inside a value is coded.
    EXPECT_EQ(encoded, QStringLiteral("&title=Talu%20%281%29&message=Gr%C3%BC%C3%9Fe%20a%2Bb%2Fc%3F%25%23"));

    QString coded = encoded;
    EXPECT_EQ(QString::fromUtf8(encoder.DecodeString(coded).toLatin1()),
              QStringLiteral("&title=Talu (1)&message=Grüße a+b/c?%#"));
    EXPECT_TRUE(coded.isEmpty());

    // Characters beyond one byte are sent as their UTF-8 bytes.
    QString wide = QStringLiteral("€");
    EXPECT_EQ(encoder.EncodeString(wide), QStringLiteral("%E2%82%AC"));
}

TEST(TextEncoder, FailuresGiveAnEmptyResult)
{
    clsCommonEncode encoder;
    encoder.SetMechanism(2);
    // An escape needs two hexadecimal digits; "ab%zz" shows that a readable beginning is not
    // returned either.
    for (const char* bad : {"%", "%4", "%G1", "ab%zz"}) {
        QString coded = QString::fromLatin1(bad);
        EXPECT_TRUE(encoder.DecodeString(coded).isEmpty()) << bad;
        EXPECT_TRUE(coded.isEmpty());
    }
    // An unknown mechanism also empties the caller's text.
    encoder.SetMechanism(99);
    QString text = QStringLiteral("x");
    EXPECT_TRUE(encoder.EncodeString(text).isEmpty());
    EXPECT_TRUE(text.isEmpty());

    encoder.SetMechanism(5);
    text = QStringLiteral("base64 text");
    QString coded = encoder.EncodeString(text);
    EXPECT_EQ(encoder.DecodeString(coded), QStringLiteral("base64 text"));
}

}  // namespace
