/*
 * Pins down the text side of the mirror link without a socket: the names given to numeric codes,
 * the sync payload of 14 fields each ended by code 0, the TAB-separated Login payload, and the
 * list of deletions awaiting an answer. goodFields() yields a valid field list and payloadOf()
 * joins it, so a refusal case spoils one spot and hands the result to parseSyncPayload(). The
 * cases address fields by index, so those indexes must move together with goodFields().
 */
#include "mirror/MirrorCodes.h"
#include "mirror/MirrorMessages.h"
#include "MirrorTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QChar nul(0);

// Puts code 0 after each field, the last one included, so 14 fields give 14 terminators. It works
// apart from buildSyncPayload(), which lets the cases below form payloads that the builder would
// not produce.
QString payloadOf(const QStringList& fields)
{
    QString text;
    for (const QString& f : fields)
        text += f + nul;
    return text;
}

// The order matters: cases below overwrite index 0 (serial number), 3 (device name), 5 (last
// update) and 10 (RemoteProt). A field inserted earlier would make them spoil the wrong one.
QStringList goodFields()
{
    return {QStringLiteral("12345678"), QStringLiteral("TX-100"), QStringLiteral("5.50"), QStringLiteral("Anlage"),
            QStringLiteral("+49123"),   QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("GPRS"),
            QStringLiteral("10.0.0.1"), QStringLiteral("192.168.1.2"), QStringLiteral("4000"), QStringLiteral("51"),
            QStringLiteral("phrase"),   QStringLiteral("1"), QStringLiteral("2")};
}

// Probes the edges of the ranges: messages 1 and 8 have names while 0 and 9 do not, and states run
// from 0 to 16 with -1 and 17 giving "?".
TEST(MirrorCodesTest, NamesOfCodesRolesAndStates)
{
    EXPECT_EQ(mirrorMessageName(1), QStringLiteral("Login"));
    EXPECT_EQ(mirrorMessageName(8), QStringLiteral("DeleteNak"));
    EXPECT_EQ(mirrorMessageName(0), QStringLiteral("Unknown message"));
    EXPECT_EQ(mirrorMessageName(9), QStringLiteral("Unknown message"));
    EXPECT_EQ(mirrorRoleName(2), QStringLiteral("Slave"));
    EXPECT_EQ(mirrorRoleName(3), QStringLiteral("Unknown role"));
    EXPECT_EQ(mirrorStateName(0), QStringLiteral("Not used"));
    EXPECT_EQ(mirrorStateName(16), QStringLiteral("WaitForReconnect"));
    EXPECT_EQ(mirrorStateName(17), QStringLiteral("?"));
    EXPECT_EQ(mirrorStateName(-1), QStringLiteral("?"));
}

TEST(MirrorMessagesTest, SyncPayloadRoundTripsInTheFieldOrderOfTheLink)
{
    const DeviceEntry entry = mirrorTestEntry(QStringLiteral("12345678"), QStringLiteral("2026-01-02 03:04:05"));
    const QString payload = buildSyncPayload(entry);
    // Fourteen fields with a terminator each. A count of 13 would mean the last field was left
    // open, which the parser refuses.
    EXPECT_EQ(payload.count(nul), 14);
    EXPECT_TRUE(payload.startsWith(QStringLiteral("12345678") + nul + QStringLiteral("TX-100") + nul + QStringLiteral("5.50")
                                   + nul + QStringLiteral("Anlage 12345678") + nul + QStringLiteral("+49123") + nul));
    EXPECT_TRUE(payload.endsWith(QStringLiteral("4000") + nul + QStringLiteral("51") + nul + QStringLiteral("phrase") + nul
                                 + QStringLiteral("1") + nul + QStringLiteral("2") + nul));
    const SyncPayload parsed = parseSyncPayload(payload);
    // ASSERT rather than EXPECT, because the next line dereferences the entry: the test has to
    // stop here when parsing failed, and it prints the parser's reason.
    ASSERT_TRUE(parsed.entry) << parsed.problem.toStdString();
    EXPECT_EQ(*parsed.entry, entry);

    // Code 0 inside a value would shift the fields: it leaves as a blank.
    DeviceEntry odd = entry;
    odd.deviceName = QStringLiteral("A") + nul + QStringLiteral("B");
    EXPECT_EQ(parseSyncPayload(buildSyncPayload(odd)).entry->deviceName, QStringLiteral("A B"));
}

// A refusal yields no entry, but a non-empty problem text and the first field as serial number, so
// the caller can still tell which device was meant. That number is empty where the payload has
// none.
TEST(MirrorMessagesTest, MalformedSyncPayloadsAreRefusedWithTheirSerialNumber)
{
    struct Case {
        const char* name;
        // A function instead of a finished string, so that each payload, the 10 MB one included,
        // is built when its case runs and not while the table is set up.
        std::function<QString()> payload;
        QString serial;
    };
    const QList<Case> cases = {
        {"missing fields", [] { return payloadOf(goodFields().mid(0, 10)); }, QStringLiteral("12345678")},
        {"no terminator at the end", [] { return payloadOf(goodFields()).chopped(1); }, QStringLiteral("12345678")},
        {"code 0 inside a field", [] {
             QStringList f = goodFields();
             // The extra code 0 makes 15 terminators and moves each later field by one place:
             // "lage" lands at index 4 and the phone number at index 5, where the time belongs.
             f[3] = QStringLiteral("An") + nul + QStringLiteral("lage");
             return payloadOf(f);
         }, QStringLiteral("12345678")},
        {"non-numeric RemoteProt", [] {
             QStringList f = goodFields();
             f[10] = QStringLiteral("GPRS TCP");
             return payloadOf(f);
         }, QStringLiteral("12345678")},
        {"RemoteProt beyond 16 bits", [] {
             QStringList f = goodFields();
             // A valid integer, but above 65535, the largest 16-bit value, so a check for digits
             // alone would let it through.
             f[10] = QStringLiteral("70000");
             return payloadOf(f);
         }, QStringLiteral("12345678")},
        {"LastUpdate no time", [] {
             QStringList f = goodFields();
             // A real point in time, but written day first; the link's form is yyyy-MM-dd
             // hh:mm:ss.
             f[5] = QStringLiteral("02.01.2026 03:04:05");
             return payloadOf(f);
         }, QStringLiteral("12345678")},
        {"empty serial number", [] {
             QStringList f = goodFields();
             f[0].clear();
             return payloadOf(f);
         }, QString()},
        {"10 MB serial number", [] {
             QStringList f = goodFields();
             // Comes back as ten nines: the serial number reported with a refusal is cut to 10
             // characters, however long the field was.
             f[0] = QString(10 * 1024 * 1024, QLatin1Char('9'));
             return payloadOf(f);
         }, QString(10, QLatin1Char('9'))},
        {"empty payload", [] { return QString(); }, QString()},
    };
    for (const Case& c : cases) {
        const SyncPayload parsed = parseSyncPayload(c.payload());
        EXPECT_FALSE(parsed.entry) << c.name;
        EXPECT_FALSE(parsed.problem.isEmpty()) << c.name;
        EXPECT_EQ(parsed.serialNumber, c.serial) << c.name;
    }
}

TEST(MirrorMessagesTest, LongAndControlCharacterValuesAreCutAndCleaned)
{
    QStringList f = goodFields();
    // The \x03 escape ends before the t, which is no hex digit. The tab and code 3 each become one
    // blank, so the value is 13 characters plus 100 x, 113 in all, before it is cut to
    // DeviceNameLength.
    f[3] = QStringLiteral("Name\twith\x03tab") + QString(100, QLatin1Char('x'));
    const SyncPayload parsed = parseSyncPayload(payloadOf(f));
    ASSERT_TRUE(parsed.entry);
    EXPECT_EQ(parsed.entry->deviceName.size(), DeviceField::DeviceNameLength);
    EXPECT_TRUE(parsed.entry->deviceName.startsWith(QStringLiteral("Name with tab")));
}

// Builder and parser agree on the default: a window of 1 is left out of the text, and a text
// without a window reads as 1.
TEST(MirrorMessagesTest, LoginCarriesAWindowOnlyWhenMoreThanOne)
{
    EXPECT_EQ(buildLoginPayload(QStringLiteral("ABCD0001"), QStringLiteral("1.4.6"), 1),
              QStringLiteral("ABCD0001\t1.4.6"));
    EXPECT_EQ(buildLoginPayload(QStringLiteral("ABCD0001"), QStringLiteral("1.4.6"), 64),
              QStringLiteral("ABCD0001\t1.4.6\twindow=64"));
    struct Case {
        QString payload;
        QString id;
        int window;
    };
    // A negative number, a non-number or a key other than window gives 1, while a number that is
    // too large is held at MaxMirrorWindow. The id is read correctly in each case.
    const QList<Case> cases = {
        {QStringLiteral("ABCD0001\t1.4.6"), QStringLiteral("ABCD0001"), 1},
        {QStringLiteral("ABCD0001"), QStringLiteral("ABCD0001"), 1},
        {QStringLiteral("ABCD0001\t1.4.6\twindow=64"), QStringLiteral("ABCD0001"), 64},
        {QStringLiteral("ABCD0001\t1.4.6\twindow=999999"), QStringLiteral("ABCD0001"), MaxMirrorWindow},
        {QStringLiteral("ABCD0001\t1.4.6\twindow=-5"), QStringLiteral("ABCD0001"), 1},
        {QStringLiteral("ABCD0001\t1.4.6\twindow=x"), QStringLiteral("ABCD0001"), 1},
        {QStringLiteral("ABCD0001\t1.4.6\tspeed=64"), QStringLiteral("ABCD0001"), 1},
    };
    for (const Case& c : cases) {
        const LoginPayload login = parseLoginPayload(c.payload);
        EXPECT_EQ(login.id, c.id) << c.payload.toStdString();
        EXPECT_EQ(login.window, c.window) << c.payload.toStdString();
    }
}

// Taking an entry only marks it as sent; it leaves the list when confirmed. Here 111 and 222 go
// out and 111 is confirmed, then resendAll() makes 222 unsent again, ahead of 333. After 222 is
// confirmed, 333 was never taken, so a further confirmation returns an empty string and the count
// stays 1.
TEST(MirrorMessagesTest, DeletedDevicesStayUntilAnswered)
{
    DeletedDevices list;
    list.load(QStringLiteral("111") + nul + QStringLiteral("222") + nul + QStringLiteral("333") + nul);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.takeNextToSend(), QStringLiteral("111"));
    EXPECT_EQ(list.takeNextToSend(), QStringLiteral("222"));
    EXPECT_EQ(list.confirmOldest(), QStringLiteral("111"));
    // The link breaks with 222 unanswered: it goes again.
    list.resendAll();
    EXPECT_TRUE(list.contains(QStringLiteral("222")));
    EXPECT_FALSE(list.contains(QStringLiteral("111")));
    EXPECT_EQ(list.takeNextToSend(), QStringLiteral("222"));
    EXPECT_EQ(list.text(), QStringLiteral("222") + nul + QStringLiteral("333") + nul);
    EXPECT_EQ(list.confirmOldest(), QStringLiteral("222"));
    EXPECT_EQ(list.confirmOldest(), QString());  // nothing was out
    EXPECT_EQ(list.count(), 1);
}

}  // namespace
