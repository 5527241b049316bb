/*
 * Checks how DeviceRequests turns a request text into an answer text, with no socket or frame
 * involved. The tests fill a DeviceTable, hand request texts to evaluate() or answer(), and
 * compare the whole result. evaluate() gives the bare result, so it can be compared exactly, while
 * answer() puts a random prefix before it and is matched by pattern. The three devices that
 * SetUp() stores differ in addresses, last network and letter case, and the expected texts rest on
 * those differences. keywordMatch() is tested on its own because device selection depends on how
 * it consumes a keyword.
 */
#include "QtPrinters.h"

#include "link/ports/DeviceRequests.h"
#include "register/DeviceTable.h"
#include "shell/TraceFlags.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Several fields are cut from the serial number, so that an answer shows which device it came
// from: "12345678" gives the target "TX-123", the phrase "phrase-12" and the GSM number
// "+491701234". The other fixed values appear again in record() and in the expected list, so a
// change here must be made there too.
DeviceEntry device(const QString& serial, const QString& name, const QString& network, const QString& gprs,
                   const QString& lan)
{
    DeviceEntry entry;
    entry.serialNumber = serial;
    entry.targetName = QStringLiteral("TX-") + serial.left(3);
    entry.deviceName = name;
    entry.firmwareVersion = QStringLiteral("5.50");
    entry.lastNetwork = network;
    entry.gprsIpAddress = gprs;
    entry.lanIpAddress = lan;
    entry.lastUpdate = QStringLiteral("2026-01-02 03:04:05");
    entry.remotePhrase = QStringLiteral("phrase-") + serial.left(2);
    entry.remotePort = QStringLiteral("4000");
    entry.vdsGprsPort = QStringLiteral("5000");
    entry.vdsLanPort = QStringLiteral("5001");
    entry.remoteProt = 61;
    entry.gsmNumber = QStringLiteral("+49170") + serial.left(4);
    return entry;
}

// Holds one device for each way an address is chosen: a last network of LAN with both addresses, a
// last network of GPRS without a LAN address, and a last network that is neither of the two.
class DeviceRequestsTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        m_table.upsertDeviceRow(device(QStringLiteral("12345678"), QStringLiteral("Lager Nord"), QStringLiteral("LAN"),
                                       QStringLiteral("10.1.1.1"), QStringLiteral("192.168.1.10")));
        // The LAN address "*" stands for no address: the list shows this device with GPRS alone,
        // and a query for its LAN address returns an empty address field.
        m_table.upsertDeviceRow(device(QStringLiteral("DEADBEEF"), QStringLiteral("Pforte"), QStringLiteral("GPRS"),
                                       QStringLiteral("10.2.2.2"), QStringLiteral("*")));
        // The lower-case serial is needed for the case that looks it up and gets "Not found", and
        // the network UMTS for the case in which no address is chosen by itself.
        m_table.upsertDeviceRow(device(QStringLiteral("abcd1234"), QStringLiteral("Keller"), QStringLiteral("UMTS"),
                                       QStringLiteral("10.3.3.3"), QStringLiteral("192.168.3.3")));
    }

    // Builds the expected record of one device: nine fields joined by tabs, with no line end. Only
    // the four parameters vary; version, ports and protocol number repeat what device() stores, 61
    // as text.
    static QString record(const QString& target, const QString& address, const QString& phrase,
                          const QString& gsm)
    {
        return QStringList({target, QStringLiteral("5.50"), address, phrase, QStringLiteral("4000"),
                            QStringLiteral("5000"), QStringLiteral("5001"), QStringLiteral("61"), gsm})
            .join(QLatin1Char('\t'));
    }

    DeviceTable m_table;
    FakeClock m_clock;
    // Must stay below the table and the clock: members are constructed in the order of their
    // declaration, and both are passed to this one's constructor.
    DeviceRequests m_requests{m_table, m_clock};
};

TEST_F(DeviceRequestsTest, KeywordsMatchAbbreviatedAndIgnoringCase)
{
    struct Case {
        const char* keyword;
        const char* rest;
        bool matches;
        const char* restAfter;
    };
    // An abbreviation counts when a blank or the end follows it, so "g 12345678" selects GPRS
    // while "L1234567" stays a serial number. The full keyword needs no blank after it:
    // "GPRS12345678" leaves "12345678". Blanks after a keyword are consumed, blanks before it
    // prevent the match.
    const Case cases[] = {
        {"Devices", "Devices", true, ""},
        {"Devices", "D", true, ""},
        {"Devices", "dev  more", true, "more"},
        {"Devices", "DevicesX", true, "X"},
        {"Devices", "DEADBEEF", false, "DEADBEEF"},
        {"Devices", "", false, ""},
        {"Devices", " D", false, " D"},
        {"GPRS", "g 12345678", true, "12345678"},
        {"GPRS", "GPRS12345678", true, "12345678"},
        {"LAN", "LAN \"Lager\"", true, "\"Lager\""},
        {"LAN", "L1234567", false, "L1234567"},
    };
    for (const Case& c : cases) {
        // A fresh, changeable copy for each case, because keywordMatch() removes the matched
        // keyword from the text it is given. After a failed match the text must be unchanged,
        // since the caller goes on to read it as a serial number or a name.
        QString rest = QString::fromLatin1(c.rest);
        EXPECT_EQ(DeviceRequests::keywordMatch(QString::fromLatin1(c.keyword), rest), c.matches)
            << c.keyword << " / " << c.rest;
        EXPECT_EQ(rest, QString::fromLatin1(c.restAfter)) << c.keyword << " / " << c.rest;
    }
}

TEST_F(DeviceRequestsTest, RequestsGetTheirResults)
{
    // One line per device in the order of insertion, each ended by CR LF. The networks at the end
    // depend on the stored addresses, not on the last network: Keller, last seen on UMTS, still
    // shows LAN and GPRS, Pforte only GPRS.
    const QString list = QStringLiteral(
        "TX-123\t12345678\tLager Nord\t61\tLAN\tGPRS\r\n"
        "TX-DEA\tDEADBEEF\tPforte\t61\tGPRS\r\n"
        "TX-abc\tabcd1234\tKeller\t61\tLAN\tGPRS\r\n");
    // The answer when no network is named: the last network was LAN, so the LAN address is taken.
    // nordGprs differs from it in the address alone.
    const QString nord = record(QStringLiteral("TX-123"), QStringLiteral("192.168.1.10"), QStringLiteral("phrase-12"),
                                QStringLiteral("+491701234"));
    const QString nordGprs = record(QStringLiteral("TX-123"), QStringLiteral("10.1.1.1"), QStringLiteral("phrase-12"),
                                    QStringLiteral("+491701234"));
    const QString pforte = record(QStringLiteral("TX-DEA"), QStringLiteral("10.2.2.2"), QStringLiteral("phrase-DE"),
                                  QStringLiteral("+49170DEAD"));
    struct Case {
        QString message;
        QString result;
    };
    // "Query" is found anywhere in the message but only in this spelling: "xQuery devices" gives
    // the list, "query Devices" counts as no request and gets the time and the sender's address.
    // What follows it is matched without regard to case. A "Query" that names nothing is still a
    // request and gets "Not found".
    const Case cases[] = {
        {QStringLiteral("00000000\t12345678\tQuery Devices"), list},
        {QStringLiteral("Query D"), list},
        {QStringLiteral("xQuery devices"), list},
        {QStringLiteral("Query 12345678"), nord},
        {QStringLiteral("Query GPRS 12345678"), nordGprs},
        {QStringLiteral("Query G 12345678 Answer 4711"), nordGprs},
        {QStringLiteral("Query DEADBEEF"), pforte},
        {QStringLiteral("Query deadbeef"), pforte},
        {QStringLiteral("Query LAN DEADBEEF"), record(QStringLiteral("TX-DEA"), QString(), QStringLiteral("phrase-DE"),
                                                      QStringLiteral("+49170DEAD"))},
        {QStringLiteral("Query LAN \"lager NORD\""), nord},
        {QStringLiteral("Query \"PFORTE\""), pforte},
        {QStringLiteral("Query GPRS \"Keller\""), record(QStringLiteral("TX-abc"), QStringLiteral("10.3.3.3"),
                                                         QStringLiteral("phrase-ab"), QStringLiteral("+49170abcd"))},
        // Unknown last network: no address unless one is asked for.
        {QStringLiteral("Query \"Keller\""), record(QStringLiteral("TX-abc"), QString(), QStringLiteral("phrase-ab"),
                                                    QStringLiteral("+49170abcd"))},
        // Serial numbers are upper-cased: a stored lower-case one is never found.
        {QStringLiteral("Query abcd1234"), QStringLiteral("Not found")},
        {QStringLiteral("Query 99999999"), QStringLiteral("Not found")},
        {QStringLiteral("Query \"Nobody\""), QStringLiteral("Not found")},
        {QStringLiteral("Query"), QStringLiteral("Not found")},
        {QStringLiteral("query Devices"), QStringLiteral("2026-01-02 03:04:05\t10.0.0.5:3001")},
        {QStringLiteral("Hello"), QStringLiteral("2026-01-02 03:04:05\t10.0.0.5:3001")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_requests.evaluate(c.message, QStringLiteral("10.0.0.5:3001")), c.result) << c.message.toStdString();
}

// A blank followed by "$" would end the answer's frame early, so it could
// never be sent; a control character before "$" becomes such a blank. Both
// go out with a no-break space in place of the blank; other texts unchanged.
TEST_F(DeviceRequestsTest, TextsHoldingTheChecksumMarkAreAnsweredHarmless)
{
    const QString nbsp(QChar(0xA0));
    DeviceEntry shop = device(QStringLiteral("5A5A5A5A"), QStringLiteral("Shop $5 $"), QStringLiteral("GPRS"),
                              QStringLiteral("10.5.5.5"), QStringLiteral("*"));
    // The escape ends before the "$", which is no hex digit, so the name holds the control
    // character 1 followed by the mark.
    shop.targetName = QStringLiteral("TX\x01$");
    // Shows that only the character directly before a "$" matters: the blank stays because a tab
    // follows it, and the tab becomes the no-break space. The "$" at the start has nothing before
    // it within its own field, so the tab that separates the fields is kept.
    shop.gsmNumber = QStringLiteral("$1 \t$2");
    m_table.upsertDeviceRow(shop);

    // The new device is the last row, so its line is looked for at the end; the check of the first
    // line shows that the texts of other devices are left alone.
    const QString list = m_requests.evaluate(QStringLiteral("Query Devices"), QString());
    EXPECT_TRUE(list.endsWith(QStringLiteral("TX") + nbsp + QStringLiteral("$\t5A5A5A5A\tShop") + nbsp
                              + QStringLiteral("$5") + nbsp + QStringLiteral("$\t61\tGPRS\r\n")))
        << list.toStdString();
    EXPECT_TRUE(list.startsWith(QStringLiteral("TX-123\t12345678\tLager Nord\t61\tLAN\tGPRS\r\n")));
    EXPECT_EQ(m_requests.evaluate(QStringLiteral("Query 5A5A5A5A"), QString()),
              record(QStringLiteral("TX") + nbsp + QStringLiteral("$"), QStringLiteral("10.5.5.5"),
                     QStringLiteral("phrase-5A"), QStringLiteral("$1 ") + nbsp + QStringLiteral("$2")));
    // Looks at the complete answer, prefix included, as that is the text which goes into a frame.
    EXPECT_FALSE(m_requests.answer(QStringLiteral("Query D"), QString()).contains(QLatin1String(" $")));
}

TEST_F(DeviceRequestsTest, AnswerCarriesARandomHexPrefix)
{
    // Eight upper-case hex digits and a tab, then the result. The anchors at both ends make
    // additional text fail as well.
    const QRegularExpression prefix(QStringLiteral("^[0-9A-F]{8}\tNot found$"));
    QStringList prefixes;
    for (int i = 0; i < 8; ++i) {
        const QString answer = m_requests.answer(QStringLiteral("Query 00000000"), QStringLiteral("1.2.3.4:5"));
        EXPECT_TRUE(prefix.match(answer).hasMatch()) << answer.toStdString();
        prefixes << answer.left(8);
    }
    // Two different prefixes among the eight are enough. Asking for eight different ones would
    // make the test depend on chance.
    prefixes.removeDuplicates();
    EXPECT_GT(prefixes.size(), 1);
}

TEST_F(DeviceRequestsTest, EmptyTableAndQueryTrace)
{
    // The flag is set through a free function and outlives this test, so it is switched off again
    // at the end.
    setTraceFlag(TraceCategory::Query, true);
    DeviceTable empty;
    DeviceRequests requests(empty, m_clock);
    // A list without devices is an empty text, not "Not found": that result belongs to queries for
    // a single device.
    EXPECT_EQ(requests.evaluate(QStringLiteral("Query Devices"), QString()), QString());
    EXPECT_EQ(requests.evaluate(QStringLiteral("Query LAN \"Lager\""), QString()), QStringLiteral("Not found"));
    EXPECT_TRUE(TestEnvironment::instance()
                    .readLog(QStringLiteral("Queries"))
                    .contains(QStringLiteral("QueryDeviceInfo: network 'LAN', SN '', name 'Lager'")));
    setTraceFlag(TraceCategory::Query, false);
}

}  // namespace
