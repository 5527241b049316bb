#include "link/LinkCipherSetup.h"
#include "link/LocalAddresses.h"
#include "link/NetworkSettings.h"
#include "platform/SecretBox.h"
#include "shell/Instance.h"
#include "shell/Language.h"
#include "shell/Settings.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class NetworkSettingsTest : public testing::Test {
protected:
    void SetUp() override { TestEnvironment::instance().reset(); }
};

TEST_F(NetworkSettingsTest, LoadGivesTheDefaultsOfTheInstance)
{
    setInstanceNumber(2);
    const NetworkSettings settings = NetworkSettings::load();
    EXPECT_EQ(settings.localIPAddress, QString());
    EXPECT_EQ(settings.port, 50002);
    EXPECT_EQ(settings.answerPort, 51002);
    EXPECT_EQ(settings.callBackPort, 52002);
    EXPECT_FALSE(settings.mirrorUse);
    EXPECT_EQ(settings.mirrorLocalPort, 55002);
    EXPECT_EQ(settings.mirrorRemoteAddress, QString());
    EXPECT_EQ(settings.mirrorRemotePort, 55002);
    EXPECT_EQ(settings.aesPhrase, QString::fromLatin1(DefaultAesPhrase));
    EXPECT_TRUE(settings.aesPhraseReadable);
}

// The same stored keys, read for the ports and the caption, where nothing
// stored means loopback rather than "none chosen".
TEST_F(NetworkSettingsTest, ThePortsAndTheCaptionReadTheSameKeysWithTheirOwnDefaults)
{
    setInstanceNumber(2);
    const NetworkSettings ports = NetworkSettings::loadPorts();
    EXPECT_EQ(ports.localIPAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ports.port, 50002);
    EXPECT_EQ(ports.answerPort, 51002);
    EXPECT_EQ(ports.callBackPort, 52002);
    EXPECT_EQ(ports.aesPhrase, QString());
    CaptionEndpoint caption = readCaptionEndpoint();
    EXPECT_EQ(caption.publicAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(caption.port, 50002);
    EXPECT_EQ(storedPublicAddress(), QString());

    NetworkSettings edited = NetworkSettings::load();
    edited.localIPAddress = QStringLiteral("192.0.2.10");
    edited.port = 50100;
    ASSERT_TRUE(edited.save());
    savePublicAddress(QStringLiteral("198.51.100.7"));
    EXPECT_EQ(NetworkSettings::loadPorts().localIPAddress, QStringLiteral("192.0.2.10"));
    EXPECT_EQ(NetworkSettings::loadPorts().port, 50100);
    caption = readCaptionEndpoint();
    EXPECT_EQ(caption.publicAddress, QStringLiteral("198.51.100.7"));
    EXPECT_EQ(caption.localAddress, QStringLiteral("192.0.2.10"));
    EXPECT_EQ(caption.port, 50100);
}

TEST_F(NetworkSettingsTest, SaveWritesTheKeysInOrderAndThePhraseProtected)
{
    NetworkSettings settings = NetworkSettings::load();
    settings.localIPAddress = QStringLiteral("192.0.2.10");
    settings.publicIPAddress = QStringLiteral("198.51.100.7");
    settings.port = 50100;
    settings.answerPort = 51100;
    settings.callBackPort = 52100;
    settings.mirrorUse = true;
    settings.mirrorLocalPort = 55100;
    settings.mirrorRemoteAddress = QStringLiteral("203.0.113.2");
    settings.mirrorRemotePort = 55200;
    settings.aesPhrase = QStringLiteral("Grüne Wiese 42");

    QStringList order;
    for (const StoredSetting& value : settings.storedValues())
        order << value.section + QLatin1Char('/') + value.key;
    EXPECT_EQ(order, QStringList({u"Network/LocalIPAddress"_s, u"Network/PublicIPAddress"_s, u"Network/Port"_s,
                                  u"Network/AnswerPort"_s, u"Network/CallBackPort"_s, u"MirrorServer/LocalPort"_s,
                                  u"MirrorServer/RemoteIPAds"_s, u"MirrorServer/RemotePort"_s, u"MirrorServer/Use"_s,
                                  u"Network/AesPhrase"_s}));

    ASSERT_TRUE(settings.save());
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("Network/Port")).toString(), QStringLiteral("C3B4"));
    EXPECT_EQ(file.value(QStringLiteral("MirrorServer/Use")).toString(), QStringLiteral("True"));
    const QString stored = file.value(QStringLiteral("Network/AesPhrase")).toString();
    EXPECT_TRUE(SecretBox::isProtected(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Wiese")));
    EXPECT_EQ(NetworkSettings::load(), settings);
}

TEST_F(NetworkSettingsTest, AClearTextPhraseIsReadAndAnUnreadableOneIsNotLost)
{
    writeRawText(QStringLiteral("Network"), QStringLiteral("AesPhrase"), QStringLiteral("old clear phrase"));
    EXPECT_EQ(NetworkSettings::load().aesPhrase, QStringLiteral("old clear phrase"));

    // Protected under a key this user does not have.
    const QString foreign = QStringLiteral("protected:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    writeRawText(QStringLiteral("Network"), QStringLiteral("AesPhrase"), foreign);
    NetworkSettings settings = NetworkSettings::load();
    EXPECT_FALSE(settings.aesPhraseReadable);
    EXPECT_EQ(settings.aesPhrase, QString());
    EXPECT_TRUE(TestEnvironment::instance()
                    .readLog(QStringLiteral("Internal"))
                    .contains(QStringLiteral(" Can't read the key phrase: the stored key phrase can't be unprotected "
                                             "with this user's key ($0), Source SecretBox\r\n")));
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(readRawText(QStringLiteral("Network"), QStringLiteral("AesPhrase"), QString()), foreign);
}

TEST(KeyPhrase, TheLinkCarriesUpTo32SingleByteCharacters)
{
    EXPECT_TRUE(isLinkPhrase(QString::fromLatin1(DefaultAesPhrase)));
    EXPECT_TRUE(isLinkPhrase(QStringLiteral("Grüße ÄÖÜ ß µ ÿ")));
    EXPECT_TRUE(isLinkPhrase(QString(32, QLatin1Char('x'))));
    EXPECT_FALSE(isLinkPhrase(QString(33, QLatin1Char('x'))));
    EXPECT_FALSE(isLinkPhrase(QStringLiteral("Preis 5 €")));
    EXPECT_FALSE(isLinkPhrase(QStringLiteral("Łódź")));
}

// Loopback and all addresses are always offered; a stored address that is
// not among them is listed, so it is never replaced by merely opening.
TEST(AdapterList, LoopbackAndAllAddressesAreOfferedAndAStoredAddressIsKept)
{
    setCurrentLanguage(Language::English);
    const AdapterList none = adapterListOf({});
    EXPECT_EQ(none.entries, QStringList({QStringLiteral("127.0.0.1  (this computer only)"),
                                         QStringLiteral("0.0.0.0  (all addresses)")}));
    EXPECT_EQ(none.indexOfStored(QString()), 0);

    const AdapterList two = adapterListOf({QStringLiteral("10.0.0.12"), QStringLiteral("10.0.0.1")});
    EXPECT_EQ(two.addresses, QStringList({QStringLiteral("10.0.0.12"), QStringLiteral("10.0.0.1"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("0.0.0.0")}));
    // A stored address selects its own entry, not a longer one listed first.
    EXPECT_EQ(two.indexOfStored(QStringLiteral("10.0.0.1")), 1);
    EXPECT_EQ(two.indexOfStored(QStringLiteral("10.0.0.12")), 0);
    EXPECT_EQ(two.indexOfStored(QStringLiteral("10.0.0")), 0);
    EXPECT_EQ(two.indexOfStored(QStringLiteral("0.0.0.0")), 3);
    EXPECT_EQ(two.indexOfStored(QString()), 2) << "nothing stored: the default, loopback";

    const AdapterList gone = adapterListOf({QStringLiteral("10.0.0.1")}, QStringLiteral("192.0.2.99"));
    EXPECT_EQ(gone.entries.constLast(), QStringLiteral("192.0.2.99  (not on this computer)"));
    EXPECT_EQ(gone.addressAt(gone.indexOfStored(QStringLiteral("192.0.2.99"))), QStringLiteral("192.0.2.99"));
    setCurrentLanguage(Language::German);
}

TEST(AdapterList, TheMachinesAddressesAreIPv4WithoutLoopbackAndStable)
{
    const QStringList first = machineAddresses();
    EXPECT_EQ(machineAddresses(), first);
    for (const QString& address : first) {
        EXPECT_FALSE(address.startsWith(QStringLiteral("127."))) << address.toStdString();
        EXPECT_EQ(address.count(QLatin1Char('.')), 3) << address.toStdString();
    }
}

}  // namespace
