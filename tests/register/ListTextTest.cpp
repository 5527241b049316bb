/*
 * Checks the two text helpers around device entries: FieldReader, which cuts a separated list into
 * fields from front to back, and expandPlaceholders, which fills an entry's values into a
 * template. The reader keeps its position between calls, so the order of the calls in each test is
 * the order of the fields in the text.
 */
#include "register/ExpandPlaceholders.h"
#include "register/ListText.h"

#include "RegisterTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ListTextTest, FieldReaderTakesOneFieldAfterTheOther)
{
    // The two TABs in a row enclose an empty field, which counts as a field: the reads give "a",
    // "bb", an empty text, then "c".
    FieldReader list(u"a\tbb\t\tc");
    EXPECT_EQ(list.next(), u"a");
    EXPECT_EQ(list.next(), u"bb");
    EXPECT_FALSE(list.atEnd());
    EXPECT_EQ(list.next(), QString());
    EXPECT_EQ(list.next(), u"c");  // no separator: the rest
    EXPECT_TRUE(list.atEnd());
    EXPECT_EQ(list.next(), QString());

    // A separator at the very end closes the last item and opens no further one: two codes 0 give
    // "one" and one empty item, then the end.
    FieldReader items(QStringLiteral("one") + QChar(u'\0') + QChar(u'\0'));
    EXPECT_EQ(items.next(QChar(u'\0')), u"one");
    EXPECT_EQ(items.next(QChar(u'\0')), QString());
    EXPECT_TRUE(items.atEnd());
}

TEST(ListTextTest, TakeCutsToTheMaximumLength)
{
    // The cut part is dropped, not left for the next read: after "123456789" the rest "012" is
    // skipped and "short" follows. Lengths count characters, so 32 of the 40 accented letters
    // stay, whatever their size in UTF-8.
    const QString text = QStringLiteral("123456789012\tshort\t") + QString(40, QChar(0xE9));
    FieldReader fields(text);
    EXPECT_EQ(fields.take(9), QStringLiteral("123456789"));
    EXPECT_EQ(fields.take(9), QStringLiteral("short"));
    EXPECT_EQ(fields.take(32), QString(32, QChar(0xE9)));
    EXPECT_EQ(fields.take(5), QString());  // missing field
}

TEST(ListTextTest, TakeInt16ReadsTheLeadingNumber)
{
    struct Case {
        const char* text;
        qint16 value;
        bool ok;
    };
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is checked after
    // rounding, so "32767.5" becomes 32768 and fails. Text without a leading number is 0 and no
    // error.
    const Case cases[] = {
        {"51", 51, true},     {"", 0, true},          {"abc", 0, true},       {" 42xyz", 42, true},
        {"-7", -7, true},     {"2.5", 2, true},       {"3.5", 4, true},       {"-2.5", -2, true},
        {"1e2", 100, true},   {"32767", 32767, true}, {"-32768", -32768, true}, {"32768", 0, false},
        {"-32769", 0, false}, {"32767.5", 0, false},  {"1e999", 0, false},    {"1e-999", 0, true},
        {".", 0, true},       {"+", 0, true},         {"12e", 12, true},
    };
    for (const Case& c : cases) {
        const QString text = QLatin1StringView(c.text) + QStringLiteral("\trest");
        FieldReader list(text);
        const Result<qint16> value = list.takeInt16();
        EXPECT_EQ(value.ok(), c.ok) << c.text;
        EXPECT_EQ(value.valueOr(0), c.value) << c.text;
        // The number's field is consumed on failure too, so a caller can go on with the next
        // field.
        EXPECT_EQ(list.next(), u"rest");
        if (!c.ok) {
            EXPECT_EQ(value.error().number, 6) << c.text;
        }
    }
}

TEST(ExpandPlaceholdersTest, ReplacesEveryKeyAndTheLastAddress)
{
    DeviceEntry e = makeEntry(QStringLiteral("12345678"));
    e.lanIpAddress = QStringLiteral("192.168.1.7");
    // Keys match by exact case, so "<devicename>" stays as it is, like an unknown key.
    // "<LastIpAds>" picks one of the two addresses by the entry's last network, here GPRS and so
    // 10.1.2.3.
    const QString all = QStringLiteral(
        "<DeviceName>|<FirmwareVersion>|<LastNetwork>|<GprsIpAddress>|<LanIpAddress>|<LastUpdate>|"
        "<RemotePhrase>|<RemotePort>|<SerialNumber>|<TargetName>|<VdSGprsPort>|<VdSLanPort>|<LastIpAds>|"
        "<RemoteProt>|<GsmNumber>|<devicename>|<Unknown>");
    EXPECT_EQ(expandPlaceholders(e, all),
              QStringLiteral("Site 12345678|5.43|GPRS|10.1.2.3|192.168.1.7|2026-01-02 03:04:05|phrase|8000|"
                             "12345678|TX-2000|9002|9001|10.1.2.3|51|+4917012345|<devicename>|<Unknown>"));

    struct Case {
        const char* network;
        const char* expected;
    };
    // A network other than GPRS and LAN has no last address; the placeholder then becomes empty
    // and leaves ":8000".
    const Case cases[] = {{"GPRS", "10.1.2.3:8000"}, {"LAN", "192.168.1.7:8000"}, {"UMTS", ":8000"}, {"", ":8000"}};
    for (const Case& c : cases) {
        e.lastNetwork = QLatin1StringView(c.network);
        EXPECT_EQ(expandPlaceholders(e, QStringLiteral("<LastIpAds>:<RemotePort>")), QLatin1StringView(c.expected))
            << c.network;
    }
    // values go in as they are, the marker and repeated placeholders included.
    e.lastNetwork = QStringLiteral("LAN");
    e.lanIpAddress = QStringLiteral("*");
    EXPECT_EQ(expandPlaceholders(e, QStringLiteral("<LastIpAds> <LastIpAds>")), QStringLiteral("* *"));
    e.remoteProt = -3;
    EXPECT_EQ(expandPlaceholders(e, QStringLiteral("<RemoteProt>")), QStringLiteral("-3"));
}

}  // namespace
