/*
 * Checks the encryption of link messages, its padding and header options, the derivation of a key
 * from a phrase, and the setup that takes phrase and seed from the settings. Expected values come
 * from a published AES vector, from round trips through the same cipher object, or from a second
 * key derivation written out here. The link seed is process-wide state that enters the derivation,
 * so tests that change it put the default back. The setup tests judge the key by comparing the
 * cipher text of one block with that of a reference cipher.
 */
#include "link/LinkCipherSetup.h"
#include "link/LinkCrc32.h"
#include "link/LinkCipher.h"
#include "platform/SecretBox.h"
#include "shell/Settings.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

QByteArray fromHex(const char* hex) { return QByteArray::fromHex(hex); }

QByteArray fipsKey() { return fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"); }

// The link's configuration: mechanism 7, key, key size 32, mode 1.
void configure(LinkCipher& cipher, const QByteArray& key)
{
    cipher.setMechanism(7);
    cipher.key(key);
    cipher.setKeySize(32);
    cipher.setMode(1);
}

TEST(LinkCipher, Aes256KnownAnswerOfFips197AppendixC3)
{
    LinkCipher cipher;
    configure(cipher, fipsKey());
    const QByteArray plain = fromHex("00112233445566778899aabbccddeeff");
    const QByteArray expected = fromHex("8ea2b7ca516745bfeafc49904b496089");
    EXPECT_EQ(cipher.encrypt(plain, false), expected);
    EXPECT_EQ(cipher.encrypt(plain, true), expected.toHex().toUpper());
    // Counted in bits: 128 is the 16-byte AES block.
    EXPECT_EQ(cipher.blockLen(), 128);

    // decrypt() takes its input by reference and empties it, so it works on a copy and expected
    // stays usable for the hexadecimal case.
    QByteArray input = expected;
    EXPECT_EQ(cipher.decrypt(input, false).value(), plain);
    EXPECT_TRUE(input.isEmpty());

    // The hexadecimal form is read back as pairs of digits.
    QByteArray hex = expected.toHex();
    EXPECT_EQ(cipher.decrypt(hex, true).value(), plain);
}

// 32 bytes cut to 20 hold one whole block and 4 stray bytes: the block gives the first 16
// characters, the 4 bytes vanish, and the input is left empty rather than holding a remainder.
TEST(LinkCipher, DecryptConsumesInputAndDropsPartialTrailingBlock)
{
    LinkCipher cipher;
    configure(cipher, fipsKey());
    const QByteArray plain = QByteArray("0123456789abcdefFEDCBA9876543210");
    QByteArray cipherText = cipher.encrypt(plain, false);
    ASSERT_EQ(cipherText.size(), 32);

    QByteArray truncated = cipherText.left(20);
    EXPECT_EQ(cipher.decrypt(truncated, false).value(), plain.left(16));
    EXPECT_TRUE(truncated.isEmpty());

    // Fewer than 16 bytes is no error: the result is ok and empty, and the 15 bytes are consumed
    // too.
    QByteArray tooShort = cipherText.left(15);
    const Result<QByteArray> nothing = cipher.decrypt(tooShort, false);
    ASSERT_TRUE(nothing.ok());
    EXPECT_TRUE(nothing->isEmpty());
    EXPECT_TRUE(tooShort.isEmpty());

    // G is no hexadecimal digit. QByteArray::fromHex() would skip it silently, so the digits need
    // a check of their own for this error to appear.
    QByteArray badHex("0G");
    const Result<QByteArray> failed = cipher.decrypt(badHex, true);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, QStringLiteral("cipher text is not hexadecimal"));
}

// At least one pad byte follows the text, so decryption can tell where the text ends. 15 bytes
// plus one DLE fill one block; 16 bytes plus one make 17, which takes a second block and gives 32.
TEST(LinkCipher, DlePaddingCutsBackToWholeBlocksAndRemovesPadOnDecrypt)
{
    LinkCipher cipher;
    configure(cipher, fipsKey());
    cipher.setPaddedWithDLE(true);

    const QByteArray fifteen(15, 'x');
    QByteArray encrypted = cipher.encrypt(fifteen, false);
    EXPECT_EQ(encrypted.size(), 16);
    EXPECT_EQ(cipher.decrypt(encrypted, false).value(), fifteen);

    const QByteArray sixteen(16, 'y');
    encrypted = cipher.encrypt(sixteen, false);
    EXPECT_EQ(encrypted.size(), 32);
    EXPECT_EQ(cipher.decrypt(encrypted, false).value(), sixteen);
}

// Without the DLE option nothing marks the end of the text, so decrypt() returns the padding as
// well: 5 bytes of hello and 11 random characters make the 16.
TEST(LinkCipher, RandomPaddingUsesAlphanumericCharacters)
{
    LinkCipher cipher;
    configure(cipher, fipsKey());
    cipher.setPaddedWithRandom(true);
    QByteArray encrypted = cipher.encrypt("hello", false);
    ASSERT_EQ(encrypted.size(), 16);
    const QByteArray plain = cipher.decrypt(encrypted, false).value();
    ASSERT_EQ(plain.size(), 16);
    EXPECT_TRUE(plain.startsWith("hello"));
    for (const char c : plain.mid(5))
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << int(c);

    for (int i = 0; i < 2000; ++i) {
        const char c = cipher.trailingByte();
        ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << int(c);
    }
}

// The header has a random length and ends at the first STX. This text carries two STX of its own,
// which must survive; removing up to the last STX would leave just "text".
TEST(LinkCipher, RandomHeaderRemovesOnlyTheFirstStx)
{
    LinkCipher cipher;
    configure(cipher, fipsKey());
    cipher.setRandomHeader(true);
    cipher.setPaddedWithDLE(true);
    const QByteArray plain("a\x02inner\x02text");
    for (int i = 0; i < 50; ++i) {
        QByteArray encrypted = cipher.encrypt(plain, false);
        // 10 to 18 header characters, the STX, the text, the DLE.
        EXPECT_EQ(encrypted.size() % 16, 0);
        // The text has 12 bytes, so the shortest form is 10 + 1 + 12 + 1 = 24 and the longest 18 +
        // 1 + 12 + 1 = 32; both take two blocks.
        EXPECT_GE(encrypted.size(), 32);
        EXPECT_EQ(cipher.decrypt(encrypted, false).value(), plain);
    }
}

// Mode 1 is used both times; the init vector decides. With it, two equal plain blocks give
// different cipher blocks. Keying through key() drops it, so equal blocks encrypt alike again.
TEST(LinkCipher, InitVectorSelectsChainingAndKeyReturnsToBlockMode)
{
    LinkCipher cipher;
    const QByteArray twoBlocks(32, 'z');
    cipher.setModeAndKeys(1, fipsKey(), QByteArray(16, '\x01'));
    QByteArray chained = cipher.encrypt(twoBlocks, false);
    EXPECT_NE(chained.left(16), chained.mid(16));
    EXPECT_EQ(cipher.decrypt(chained, false).value(), twoBlocks);

    configure(cipher, fipsKey());
    const QByteArray ecb = cipher.encrypt(twoBlocks, false);
    EXPECT_EQ(ecb.left(16), ecb.mid(16));
}

// encrypt() returns plain bytes without a status, so its failure shows as an empty result.
// decrypt() puts the mechanism's number into the error and still consumes the input.
TEST(LinkCipher, UnsupportedMechanismEncryptsToNothingAndDecryptFails)
{
    LinkCipher cipher;
    configure(cipher, fipsKey());
    cipher.setMechanism(3);
    EXPECT_TRUE(cipher.encrypt(QByteArray(16, 'a'), false).isEmpty());
    QByteArray input(16, 'b');
    const Result<QByteArray> failed = cipher.decrypt(input, false);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().number, 3);
    EXPECT_EQ(failed.error().message, QStringLiteral("unsupported cipher mechanism"));
    EXPECT_TRUE(input.isEmpty());
}

// The receive path decrypts every frame into one buffer: the input stays,
// the buffer's storage is reused, and a copy someone kept is not touched.
TEST(LinkCipher, DecryptIntoReusesItsBufferAndLeavesSharedCopiesAlone)
{
    LinkCipher cipher;
    configure(cipher, fipsKey());
    const QByteArray first(48, 'f');
    const QByteArray second = QByteArray(40, 's') + QByteArray(8, 't');
    const QByteArray firstWire = cipher.encrypt(first, false);
    const QByteArray secondWire = cipher.encrypt(second, false);

    QByteArray plain;
    ASSERT_TRUE(cipher.decryptInto(firstWire, plain));
    EXPECT_EQ(plain, first);
    EXPECT_EQ(firstWire.size(), 48);
    // constData() does not detach, so taking the address leaves the buffer as it is; an equal
    // address afterwards shows that the storage was reused.
    const char* storage = plain.constData();
    ASSERT_TRUE(cipher.decryptInto(secondWire, plain));
    EXPECT_EQ(plain, second);
    EXPECT_EQ(plain.constData(), storage);

    // Shares its storage with plain by copy-on-write. The next decryption must detach before it
    // writes, or kept would turn into first.
    const QByteArray kept = plain;
    ASSERT_TRUE(cipher.decryptInto(firstWire, plain));
    EXPECT_EQ(plain, first);
    EXPECT_EQ(kept, second);

    // Partial trailing block dropped, options applied as by decrypt.
    ASSERT_TRUE(cipher.decryptInto(QByteArrayView(secondWire).first(20), plain));
    EXPECT_EQ(plain, second.left(16));
    cipher.setRandomHeader(true);
    cipher.setPaddedWithDLE(true);
    const QByteArray framed = cipher.encrypt("a\x02b", false);
    ASSERT_TRUE(cipher.decryptInto(framed, plain));
    EXPECT_EQ(plain, QByteArray("a\x02b"));

    cipher.setMechanism(3);
    const Status failed = cipher.decryptInto(firstWire, plain);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error().source, QStringLiteral("OpenSSL"));
    EXPECT_TRUE(plain.isEmpty());
}

// The key derivation written out step by step with a bitwise CRC, apart from
// the code under test.
quint32 bitwiseCrc(const unsigned char* bytes, int n, quint32 start)
{
    quint32 reg = ~start;
    for (int i = 0; i < n; ++i) {
        reg ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg >> 1) ^ ((reg & 1u) ? 0xEDB88320u : 0u);
    }
    return ~reg;
}

// The phrase is laid over the bytes 0 to 31, then eight groups of four bytes are replaced in turn
// by their own CRC. A group's result, XORed with the seed, is the start value of the next group,
// so a change in the first character reaches the whole key. Phrase bytes past the 32nd are
// ignored.
QByteArray expectedKey(const QByteArray& phrase, quint32 seed)
{
    unsigned char key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<unsigned char>(i);
    for (int i = 0; i < phrase.size() && i < 32; ++i)
        key[i] = static_cast<unsigned char>(phrase[i]);
    quint32 start = seed;
    for (int group = 0; group < 8; ++group) {
        const quint32 c = bitwiseCrc(key + group * 4, 4, start);
        // Low byte first, written out with shifts so the key doesn't depend on the byte order of
        // the machine.
        key[group * 4] = c & 0xFF;
        key[group * 4 + 1] = (c >> 8) & 0xFF;
        key[group * 4 + 2] = (c >> 16) & 0xFF;
        key[group * 4 + 3] = (c >> 24) & 0xFF;
        start = c ^ seed;
    }
    return QByteArray(reinterpret_cast<const char*>(key), 32);
}

TEST(LinkKey, DeriveLinkKeyFollowsTheWrittenSteps)
{
    // deriveLinkKey() takes no seed argument but uses the process-wide one, so it is set
    // explicitly here and put back at the end.
    setLinkSeed(DefaultLinkSeed);
    const QByteArray phrases[] = {
        QByteArray(),
        QByteArray("abcdefghijklmnopqrstuvwxyz0123"),                     // 30
        QByteArray("*Cold maple sings on 9753186420*"),                   // 32
        QByteArray("*Cold maple sings on 9753186420*EXTRA123"),           // 40
        QByteArray("\xe4\xf6\xfc\xdf phrase"),
    };
    for (const QByteArray& phrase : phrases)
        EXPECT_EQ(deriveLinkKey(phrase, 32), expectedKey(phrase, DefaultLinkSeed)) << phrase.constData();

    EXPECT_EQ(deriveLinkKey(phrases[3], 32), deriveLinkKey(phrases[2], 32));
    // A 30-character phrase is completed by the codes 30 and 31.
    EXPECT_EQ(deriveLinkKey(phrases[1], 32), deriveLinkKey(phrases[1] + QByteArray("\x1e\x1f"), 32));

    setLinkSeed(0x01020304);
    EXPECT_EQ(deriveLinkKey(phrases[2], 32), expectedKey(phrases[2], 0x01020304));
    EXPECT_NE(deriveLinkKey(phrases[2], 32), expectedKey(phrases[2], DefaultLinkSeed));
    setLinkSeed(DefaultLinkSeed);
}

// Gives each test a reset environment and the default seed, and puts the seed back afterwards
// because initLinkCipher() may have replaced it from a setting.
class LinkCipherSetupTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        setLinkSeed(DefaultLinkSeed);
    }
    void TearDown() override { setLinkSeed(DefaultLinkSeed); }

    // Whether the cipher encrypts like one keyed from the phrase directly.
    static bool usesPhrase(LinkCipher& cipher, const QByteArray& phrase)
    {
        // The reference key is derived under the seed in force at this call, not the one in force
        // when cipher was set up.
        LinkCipher reference;
        configure(reference, deriveLinkKey(phrase, 32));
        const QByteArray block("0123456789ABCDEF");
        return cipher.encrypt(block, false) == reference.encrypt(block, false);
    }
};

TEST_F(LinkCipherSetupTest, DefaultPhraseWithoutSetting)
{
    LinkCipher cipher;
    initLinkCipher(cipher);
    EXPECT_TRUE(usesPhrase(cipher, DefaultAesPhrase));
    EXPECT_EQ(cipher.mechanism(), 7);
    EXPECT_EQ(cipher.keySize(), 32);
    EXPECT_EQ(cipher.mode(), 1);
    // Anyone may know that phrase: the main log says so.
    const QString main = TestEnvironment::instance().readLog(QStringLiteral("TALU"));
    EXPECT_EQ(main.count(QStringLiteral("Network/AesPhrase")), 1) << main.toStdString();
    EXPECT_FALSE(main.contains(QLatin1String(DefaultAesPhrase)));
}

TEST_F(LinkCipherSetupTest, ProtectedAndClearTextPhrasesAreReadAndTakeEffectAtOnce)
{
    LinkCipher cipher;
    writeRawText(QStringLiteral("Network"), QStringLiteral("AesPhrase"), QStringLiteral("clear phrase"));
    initLinkCipher(cipher);
    EXPECT_TRUE(usesPhrase(cipher, "clear phrase"));

    SecretBox box(SecretBox::defaultKeyFile());
    writeRawText(QStringLiteral("Network"), QStringLiteral("AesPhrase"), box.protect(QStringLiteral("secret phrase")));
    initLinkCipher(cipher);
    EXPECT_TRUE(usesPhrase(cipher, "secret phrase"));

    // Both phrases contain this word, so its absence shows that neither leaked into the log. With
    // a phrase configured, the main log has no hint about the setting either.
    const QString internal = TestEnvironment::instance().readLog(QStringLiteral("Internal"));
    EXPECT_FALSE(internal.contains(QStringLiteral("phrase")));
    EXPECT_FALSE(TestEnvironment::instance().readLog(QStringLiteral("TALU")).contains(QStringLiteral("AesPhrase")));
}

TEST_F(LinkCipherSetupTest, SeedSettingChangesTheKey)
{
    writeRawHex(QStringLiteral("Network"), QStringLiteral("LinkSeed"), 0x11223344);
    LinkCipher cipher;
    initLinkCipher(cipher);
    EXPECT_EQ(linkSeed(), 0x11223344u);
    EXPECT_TRUE(usesPhrase(cipher, DefaultAesPhrase));  // derived under the same seed
    // The cipher keeps the key derived under 0x11223344 while the reference now uses the default
    // seed. The two must differ, which shows that the seed entered the key.
    setLinkSeed(DefaultLinkSeed);
    EXPECT_FALSE(usesPhrase(cipher, DefaultAesPhrase));
}

TEST_F(LinkCipherSetupTest, UnreadableProtectedPhraseIsReportedAndKeepsTheKey)
{
    LinkCipher cipher;
    initLinkCipher(cipher);
    SecretBox box(SecretBox::defaultKeyFile());
    QString stored = box.protect(QStringLiteral("secret phrase"));
    stored.chop(4);
    stored += QStringLiteral("AAAA");
    writeRawText(QStringLiteral("Network"), QStringLiteral("AesPhrase"), stored);
    initLinkCipher(cipher);
    EXPECT_TRUE(usesPhrase(cipher, DefaultAesPhrase));
    const QString internal = TestEnvironment::instance().readLog(QStringLiteral("Internal"));
    EXPECT_TRUE(internal.contains(QStringLiteral(
        " Can't InitLinkCipher: the stored key phrase can't be unprotected ($0), Source SecretBox\r\n")))
        << internal.toStdString();
    EXPECT_FALSE(internal.contains(QStringLiteral("secret phrase")));
}

}  // namespace
