#include "DatabaseBackend.h"

#include "register/db/DeviceDatabase.h"
#include "register/db/UnstoredRows.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include "register/db/StoreSession.h"

#include <QSqlQuery>
#include <QStringList>
#include <QThread>

namespace {

DeviceEntry entryOf(const QString& serial, const QString& gprs, const QString& lan,
                    const QString& name = QStringLiteral("Hall"))
{
    DeviceEntry entry;
    entry.serialNumber = serial;
    entry.targetName = QStringLiteral("TX-40");
    entry.deviceName = name;
    entry.firmwareVersion = QStringLiteral("5.50");
    entry.lastNetwork = gprs == QStringLiteral("*") ? QStringLiteral("LAN") : QStringLiteral("GPRS");
    entry.gprsIpAddress = gprs;
    entry.lanIpAddress = lan;
    entry.lastUpdate = QStringLiteral("2026-01-02 03:04:05");
    entry.remotePort = QStringLiteral("4000");
    entry.remotePhrase = QStringLiteral("phrase");
    entry.vdsGprsPort = QStringLiteral("4001");
    entry.vdsLanPort = QStringLiteral("4002");
    entry.remoteProt = 51;
    entry.gsmNumber = QStringLiteral("+49170123");
    return entry;
}

// A second store of a kept serial number is merged as writing both in turn
// would have left the row; the text form survives a restart.
TEST(UnstoredRowsTest, MergesLikeStoresInTurnAndKeepsOrder)
{
    UnstoredRows rows;
    rows.add(entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.1"), QStringLiteral("*")));
    rows.add(entryOf(QStringLiteral("22222222"), QStringLiteral("10.0.0.2"), QStringLiteral("*")));
    rows.add(entryOf(QStringLiteral("11111111"), QStringLiteral("*"), QStringLiteral("192.168.0.1"), QStringLiteral("New")));
    ASSERT_EQ(rows.count(), 2);
    std::vector<DeviceEntry> kept = rows.rows();
    EXPECT_EQ(kept[0].serialNumber, QStringLiteral("11111111"));
    EXPECT_EQ(kept[0].gprsIpAddress, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(kept[0].lanIpAddress, QStringLiteral("192.168.0.1"));
    EXPECT_EQ(kept[0].deviceName, QStringLiteral("New"));

    rows.moveToBack(QStringLiteral("11111111"));
    rows.add(entryOf(QStringLiteral("33333333"), QStringLiteral("10.0.0.3"), QString()));
    rows.remove(QStringLiteral("22222222"));
    kept = rows.rows();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].serialNumber, QStringLiteral("11111111"));
    EXPECT_EQ(kept[1].serialNumber, QStringLiteral("33333333"));

    // Many removals leave no large vector behind and keep the index right.
    for (int i = 0; i < 1000; ++i)
        rows.add(entryOf(QString::number(50000000 + i), QStringLiteral("10.1.1.1"), QString()));
    std::vector<UnstoredRows::StoredRow> gone;
    for (const UnstoredRows::Kept& row : rows.oldest(1001)) {
        if (row.entry.serialNumber.startsWith(QStringLiteral("50")) && row.entry.serialNumber != QStringLiteral("50000999"))
            gone.push_back({row.entry.serialNumber, row.version});
    }
    ASSERT_EQ(gone.size(), 999u);
    rows.removeStored(gone);
    rows.add(entryOf(QString::number(50000999), QStringLiteral("10.9.9.9"), QString()));
    ASSERT_EQ(rows.count(), 3);
    EXPECT_EQ(rows.rows()[2].gprsIpAddress, QStringLiteral("10.9.9.9"));

    // A row that changed since it was handed to a store stays kept.
    const std::vector<UnstoredRows::Kept> handed = rows.oldest(1);
    rows.add(entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.8"), QStringLiteral("*")));
    rows.removeStored({{handed[0].entry.serialNumber, handed[0].version}});
    ASSERT_EQ(rows.count(), 3);
    EXPECT_EQ(rows.rows()[0].gprsIpAddress, QStringLiteral("10.0.0.8"));
    EXPECT_EQ(rows.rows()[0].lanIpAddress, QStringLiteral("192.168.0.1"));
    rows.removeStored({{rows.oldest(1)[0].entry.serialNumber, rows.oldest(1)[0].version}});
    EXPECT_EQ(rows.count(), 2);

    kept = rows.rows();
    kept[1].lanIpAddress = QStringLiteral("192.168.7.7");
    EXPECT_EQ(parseUnstoredRowsText(unstoredRowsText(kept)), kept);
    EXPECT_TRUE(parseUnstoredRowsText(QStringLiteral("garbage") + QChar(0)).empty());
}

// "Main"/"UnstoredRows" as earlier versions wrote it: read as the same rows,
// and the same rows are written as the same text.
TEST(UnstoredRowsTest, TheStoredTextOfEarlierVersionsIsReadAndWrittenUnchanged)
{
    const QString stored = QStringLiteral("--------\t11111111\tTX-40\tHall\t5.50\tGPRS\t4000\tphrase\t4001\t4002\t51\t"
                                          "+49170123\x03" "2026-01-02 03:04:05\t10.0.0.1\t192.168.0.1\t")
                           + QChar(0)
                           + QStringLiteral("--------\t22222222\tTX-40\tHall\t5.50\tGPRS\t4000\tphrase\t4001\t4002\t51\t"
                                            "+49170123\x03" "2026-01-02 03:04:05\t\t192.168.0.2\t")
                           + QChar(0);
    const std::vector<DeviceEntry> rows = {
        entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.1"), QStringLiteral("192.168.0.1")),
        entryOf(QStringLiteral("22222222"), QString(), QStringLiteral("192.168.0.2")),
    };
    EXPECT_EQ(parseUnstoredRowsText(stored), rows);
    EXPECT_EQ(unstoredRowsText(rows), stored);
}

class StoreBatchTest : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        ASSERT_TRUE(m_database.openDeviceDatabase(settings())) << errorLog().toStdString();
        m_database.setClock(&m_clock);
    }

    // Serial number -> GprsIpAddress, LanIpAddress, DeviceName as stored.
    QStringList stored(const QString& serial)
    {
        const QString joined = backend() == Backend::SQLite
                                   ? QStringLiteral("GprsIpAddress || '|' || LanIpAddress || '|' || DeviceName")
                                   : QStringLiteral("CONCAT(GprsIpAddress, '|', LanIpAddress, '|', DeviceName)");
        // Each matching row gives one text, so comparing with a one-element list also catches a
        // serial number that was stored twice.
        const QVariantList rows =
            rawColumn(QStringLiteral("SELECT ") + joined + QStringLiteral(" FROM TALU WHERE SerialNumber = ?"), {serial});
        QStringList texts;
        for (const QVariant& row : rows)
            texts << row.toString();
        return texts;
    }
    int storedCount() { return rawColumn(QStringLiteral("SELECT COUNT(*) FROM TALU")).value(0).toInt(); }

    // A busy machine may spread the kept rows over several store budgets.
    bool storeRest()
    {
        for (int attempt = 0; attempt < 50 && !m_database.unstoredRows().isEmpty(); ++attempt)
            m_database.storeUnstoredRows();
        return m_database.unstoredRows().isEmpty();
    }

    // With the table renamed, statements that name TALU fail although the connection still works,
    // and the rows already in it survive until showTable.
    bool hideTable() { return rawExec(QStringLiteral("ALTER TABLE TALU RENAME TO TALU_away")); }
    bool showTable() { return rawExec(QStringLiteral("ALTER TABLE TALU_away RENAME TO TALU")); }

    // Members are destroyed in reverse order, so the clock outlives the database that holds its
    // address.
    FakeClock m_clock;
    DeviceDatabase m_database;
};

TEST_P(StoreBatchTest, ABatchStoresItsRowsAtTheEndAsSingleStoresWould)
{
    ASSERT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.1"), QStringLiteral("192.168.0.1"))));

    m_database.beginBatch();
    EXPECT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("*"), QStringLiteral("192.168.0.2"))));
    EXPECT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("22222222"), QStringLiteral("10.0.0.2"), QStringLiteral("*"))));
    EXPECT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("22222222"), QStringLiteral("*"), QStringLiteral("192.168.0.3"))));
    EXPECT_EQ(m_database.unstoredRows().count(), 2);
    EXPECT_EQ(storedCount(), 1);  // nothing written inside the batch
    m_database.endBatch();

    EXPECT_TRUE(storeRest());
    EXPECT_EQ(stored(QStringLiteral("11111111")), QStringList{QStringLiteral("10.0.0.1|192.168.0.2|Hall")});
    EXPECT_EQ(stored(QStringLiteral("22222222")), QStringList{QStringLiteral("10.0.0.2|192.168.0.3|Hall")});
    EXPECT_FALSE(errorLog().contains(QStringLiteral("Can't"))) << errorLog().toStdString();
}

// A batch stores each value byte for byte (and with the same type) as the
// single store does, for new rows and for updates: awkward text (a lone
// surrogate, a leading byte-order mark, NUL), empty and null texts, no date,
// "*" addresses, a negative protocol code.
TEST_P(StoreBatchTest, ABatchStoresEveryValueAsTheSingleStoreDoes)
{
    std::vector<DeviceEntry> entries;
    DeviceEntry entry = entryOf(QString(), QStringLiteral("10.0.0.1"), QStringLiteral("192.168.0.1"),
                                QStringLiteral("H\u00e4lle \u2603 ") + QString::fromUcs4(U"\U0001D11E"));
    entry.gsmNumber = QStringLiteral("");
    entry.remoteProt = -5;
    entry.lastUpdate = QStringLiteral("2026-01-02T03:04:05");
    entries.push_back(entry);
    entry = entryOf(QString(), QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("a\tb\x01" "c'\"d"));
    entry.targetName = QString();
    entry.remotePhrase = QStringLiteral("Gr\u00fc\u00dfe");
    entry.firmwareVersion = QString();
    entry.lastUpdate = QString();
    entries.push_back(entry);
    entry = entryOf(QString(), QStringLiteral("10.0.0.3"), QStringLiteral("*"), QString(QChar(0xD800)) + QStringLiteral("x"));
    entry.remoteProt = 32767;
    entry.targetName = QString(QChar(0xFEFF)) + QStringLiteral("TX");
    entry.remotePhrase = QStringLiteral("ph") + QChar(0) + QStringLiteral("rase");
    entries.push_back(entry);

    auto storePass = [&](std::size_t shift, const QString& gprs) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            DeviceEntry single = entries[(i + shift) % entries.size()];
            if (!gprs.isNull())
                single.gprsIpAddress = gprs;
            single.serialNumber = QStringLiteral("S%1").arg(i);
            ASSERT_TRUE(m_database.storeEntry(single)) << errorLog().toStdString();
        }
        m_database.beginBatch();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            DeviceEntry batched = entries[(i + shift) % entries.size()];
            if (!gprs.isNull())
                batched.gprsIpAddress = gprs;
            batched.serialNumber = QStringLiteral("B%1").arg(i);
            m_database.storeEntry(batched);
        }
        m_database.endBatch();
        ASSERT_TRUE(storeRest());
    };
    auto storedBytes = [&](const QString& serial) {
        QStringList bytes;
        for (const QString& column : columnNames(QStringLiteral("TALU"))) {
            const QString form = backend() == Backend::SQLite
                                     ? QStringLiteral("typeof(%1) || ':' || hex(%1)").arg(column)
                                     : QStringLiteral("COALESCE(HEX(%1), 'null')").arg(column);
            const QVariantList value = rawColumn(QStringLiteral("SELECT ") + form + QStringLiteral(" FROM TALU WHERE SerialNumber = ?"), {serial});
            bytes << column + QLatin1Char('=') + (column == QStringLiteral("SerialNumber") || value.isEmpty() ? QString::number(value.size()) : value[0].toString());
        }
        return bytes.join(QLatin1Char('\n')).toStdString();
    };
    auto expectAlike = [&](const char* pass) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(storedBytes(QStringLiteral("B%1").arg(i)), storedBytes(QStringLiteral("S%1").arg(i))) << pass << " row " << i;
    };
    storePass(0, QString());
    expectAlike("inserted");
    storePass(1, QStringLiteral("*"));
    expectAlike("updated, GPRS address kept");
    storePass(2, QString());
    expectAlike("updated");
    EXPECT_EQ(storedCount(), 2 * int(entries.size()));
    EXPECT_FALSE(errorLog().contains(QStringLiteral("Can't"))) << errorLog().toStdString();
}

// The database fails for a while: rows stay kept, attempts wait (doubling),
// the outage is reported once and its end once, and nothing is lost.
TEST_P(StoreBatchTest, AnOutageKeepsTheRowsAndRetriesWithGrowingWaits)
{
    ASSERT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.1"), QStringLiteral("192.168.0.1"))));
    ASSERT_TRUE(hideTable());

    m_database.beginBatch();
    m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("*"), QStringLiteral("192.168.0.2")));
    m_database.storeEntry(entryOf(QStringLiteral("22222222"), QStringLiteral("10.0.0.2"), QStringLiteral("*")));
    m_database.endBatch();
    EXPECT_TRUE(m_database.isInOutage());
    EXPECT_EQ(m_database.unstoredRows().count(), 2);
    EXPECT_EQ(errorLog().count(QStringLiteral("Can't StoreEntry: ")), 1) << errorLog().toStdString();

    // Outside a batch too, a store joins the kept rows while the outage lasts.
    EXPECT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("33333333"), QStringLiteral("10.0.0.3"), QStringLiteral("*"))));
    EXPECT_EQ(m_database.unstoredRows().count(), 3);

    // No attempt before each wait has passed (the table is back meanwhile,
    // so an attempt would succeed); the waits double: 1, 2, 4 ... 60 s.
    for (const qint64 wait : {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}) {
        ASSERT_TRUE(showTable());
        m_clock.advanceMs(wait - 10);
        EXPECT_FALSE(m_database.storeUnstoredRows());
        EXPECT_EQ(m_database.unstoredRows().count(), 3) << wait;
        ASSERT_TRUE(hideTable());
        m_clock.advanceMs(10);
        EXPECT_FALSE(m_database.storeUnstoredRows());
    }
    EXPECT_EQ(errorLog().count(QStringLiteral("Can't StoreEntry: ")), 1);
    EXPECT_EQ(m_database.unstoredRows().count(), 3);

    ASSERT_TRUE(showTable());
    m_clock.advanceMs(DeviceDatabase::LongestRetryMs);
    m_database.storeUnstoredRows();
    EXPECT_TRUE(storeRest());
    EXPECT_FALSE(m_database.isInOutage());
    EXPECT_EQ(stored(QStringLiteral("11111111")), QStringList{QStringLiteral("10.0.0.1|192.168.0.2|Hall")});
    EXPECT_EQ(storedCount(), 3);
    const QString mainLog = TestEnvironment::instance().readLog(QStringLiteral("TALU"));
    EXPECT_EQ(mainLog.count(QStringLiteral("Database not writable")), 1) << mainLog.toStdString();
    EXPECT_EQ(mainLog.count(QStringLiteral("Database writable again")), 1) << mainLog.toStdString();
}

// A row the working database refuses blocks no other row; it is reported
// and dropped like a single failed store. A deleted device's kept row goes.
TEST_P(StoreBatchTest, ARefusedRowBlocksNoOtherAndADeleteDropsItsKeptRow)
{
    ASSERT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.1"), QString())));
    const bool trigger =
        backend() == Backend::SQLite
            ? rawExec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TALU WHEN NEW.SerialNumber = '66666666' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"))
            : rawExec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TALU FOR EACH ROW "
                                     "IF NEW.SerialNumber = '66666666' THEN SIGNAL SQLSTATE '45000' "
                                     "SET MESSAGE_TEXT = 'refused'; END IF"));
    ASSERT_TRUE(trigger);

    m_database.beginBatch();
    m_database.storeEntry(entryOf(QStringLiteral("55555555"), QStringLiteral("10.0.0.5"), QString()));
    m_database.storeEntry(entryOf(QStringLiteral("66666666"), QStringLiteral("10.0.0.6"), QString()));
    m_database.storeEntry(entryOf(QStringLiteral("77777777"), QStringLiteral("10.0.0.7"), QString()));
    m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.9"), QString()));
    EXPECT_TRUE(m_database.deleteFromDatabase(QStringLiteral("11111111")));
    m_database.endBatch();

    EXPECT_TRUE(storeRest());
    EXPECT_FALSE(m_database.isInOutage());
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(stored(QStringLiteral("77777777")).size(), 1);
    EXPECT_TRUE(stored(QStringLiteral("11111111")).isEmpty());
    EXPECT_EQ(errorLog().count(QStringLiteral("Can't StoreEntry: ")), 1) << errorLog().toStdString();
    EXPECT_TRUE(errorLog().contains(QStringLiteral("refused"))) << errorLog().toStdString();
}

// A value too wide for its column refuses the row's upsert; the row is then
// written as the single store writes it: an update refused and reported, an
// insert with the column left empty (FirmwareVersion "?").
TEST_P(StoreBatchTest, AValueTooWideForItsColumnIsTreatedAsInASingleStore)
{
    ASSERT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.1"), QString())));
    DeviceEntry wideName = entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.9"), QString(), QString(65, QLatin1Char('n')));
    DeviceEntry wideFirmware = entryOf(QStringLiteral("22222222"), QStringLiteral("10.0.0.2"), QString());
    wideFirmware.firmwareVersion = QStringLiteral("5.50.1");

    m_database.beginBatch();
    m_database.storeEntry(wideName);
    m_database.storeEntry(wideFirmware);
    m_database.storeEntry(entryOf(QStringLiteral("33333333"), QStringLiteral("10.0.0.3"), QString()));
    m_database.endBatch();

    EXPECT_TRUE(storeRest());
    EXPECT_EQ(stored(QStringLiteral("11111111")), QStringList{QStringLiteral("10.0.0.1||Hall")});
    EXPECT_EQ(rawColumn(QStringLiteral("SELECT FirmwareVersion FROM TALU WHERE SerialNumber = ?"), {QStringLiteral("22222222")})
                  .value(0).toString(),
              QStringLiteral("?"));
    EXPECT_EQ(stored(QStringLiteral("33333333")).size(), 1);
    EXPECT_EQ(errorLog().count(QStringLiteral("Can't StoreEntry: ")), 1) << errorLog().toStdString();
    EXPECT_TRUE(errorLog().contains(QStringLiteral("DeviceName"))) << errorLog().toStdString();
}

// On a file a store updates the row where it last saw the serial number; a
// row another connection deleted, re-inserted or replaced meanwhile (its
// rowid now another device's) is still found, stored once, and the other
// device's row stays as it was. The rows were there before the first batch
// (the writer learns their places from the file) and are moved again after
// it (the places the stores learnt go stale too).
TEST_P(StoreBatchTest, AStoreFindsItsRowAfterAnotherConnectionMovedOrReplacedIt)
{
    if (backend() != Backend::SQLite)
        GTEST_SKIP() << "where a row lies in a file";
    const QString a = QStringLiteral("11111111");
    const QString b = QStringLiteral("22222222");
    const QString c = QStringLiteral("33333333");
    auto storeBatch = [this](const std::vector<DeviceEntry>& entries) {
        m_database.beginBatch();
        for (const DeviceEntry& entry : entries)
            m_database.storeEntry(entry);
        m_database.endBatch();
        return storeRest();
    };
    auto rowidOf = [this](const QString& serial) {
        return rawColumn(QStringLiteral("SELECT rowid FROM TALU WHERE SerialNumber = ?"), {serial}).value(0).toLongLong();
    };
    // b's row goes and c takes its rowid; a is deleted and inserted anew.
    auto moveRows = [&] {
        const qint64 bRowid = rowidOf(b);
        ASSERT_TRUE(rawExec(QStringLiteral("DELETE FROM TALU WHERE SerialNumber = ?"), {b}));
        ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU (rowid, SerialNumber, DeviceName, GprsIpAddress, LanIpAddress) "
                                           "VALUES (?, ?, 'Other', '10.9.9.9', '')"),
                            {bRowid, c}));
        ASSERT_TRUE(rawExec(QStringLiteral("DELETE FROM TALU WHERE SerialNumber = ?"), {a}));
        ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU (SerialNumber, DeviceName, GprsIpAddress, LanIpAddress) "
                                           "VALUES (?, 'Moved', '10.8.8.8', '192.168.8.8')"),
                            {a}));
    };

    ASSERT_TRUE(m_database.storeEntry(entryOf(a, QStringLiteral("10.0.0.1"), QStringLiteral("192.168.0.1"))));
    ASSERT_TRUE(m_database.storeEntry(entryOf(b, QStringLiteral("10.0.0.2"), QStringLiteral("192.168.0.2"))));
    for (int round = 1; round <= 2; ++round) {
        // Once learnt from the file, once from the stores.
        ASSERT_TRUE(storeBatch({entryOf(a, QStringLiteral("10.0.1.%1").arg(round), QStringLiteral("*")),
                                entryOf(b, QStringLiteral("10.0.2.%1").arg(round), QStringLiteral("*"))}));
        moveRows();
        ASSERT_TRUE(storeBatch({entryOf(a, QStringLiteral("*"), QStringLiteral("192.168.1.%1").arg(round), QStringLiteral("A")),
                                entryOf(b, QStringLiteral("10.0.3.%1").arg(round), QStringLiteral("*"), QStringLiteral("B"))}));
        EXPECT_EQ(stored(a), QStringList{QStringLiteral("10.8.8.8|192.168.1.%1|A").arg(round)}) << "round " << round;
        EXPECT_EQ(stored(b), QStringList{QStringLiteral("10.0.3.%1||B").arg(round)}) << "round " << round;
        EXPECT_EQ(stored(c), QStringList{QStringLiteral("10.9.9.9||Other")}) << "round " << round;
        ASSERT_TRUE(rawExec(QStringLiteral("DELETE FROM TALU WHERE SerialNumber = ?"), {c}));
    }
    EXPECT_EQ(storedCount(), 2);
    EXPECT_FALSE(errorLog().contains(QStringLiteral("Can't"))) << errorLog().toStdString();
}

// A row the server fails on for a reason of its own, not of the row (here a
// lock wait that timed out, given by a trigger), is kept although the rows
// around it were taken, and is stored once the server takes it. (The file's
// case, a disk that fills in the middle of a batch, is in SqliteWalVfsTest.)
TEST_P(StoreBatchTest, ARowTheServerFailsOnInTheMiddleOfABatchIsKeptNotDropped)
{
    if (backend() != Backend::MariaDB)
        GTEST_SKIP() << "a server's failure";
    ASSERT_TRUE(rawExec(QStringLiteral("CREATE TRIGGER busy BEFORE INSERT ON TALU FOR EACH ROW "
                                       "IF NEW.SerialNumber = '66666666' THEN SIGNAL SQLSTATE 'HY000' "
                                       "SET MYSQL_ERRNO = 1205, MESSAGE_TEXT = 'Lock wait timeout exceeded'; END IF")));

    m_database.beginBatch();
    m_database.storeEntry(entryOf(QStringLiteral("55555555"), QStringLiteral("10.0.0.5"), QString()));
    m_database.storeEntry(entryOf(QStringLiteral("66666666"), QStringLiteral("10.0.0.6"), QString()));
    m_database.storeEntry(entryOf(QStringLiteral("77777777"), QStringLiteral("10.0.0.7"), QString()));
    m_database.endBatch();
    m_database.storeUnstoredRows();
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(m_database.unstoredRows().count(), 1);
    EXPECT_TRUE(m_database.isInOutage());

    ASSERT_TRUE(rawExec(QStringLiteral("DROP TRIGGER busy")));
    m_clock.advanceMs(DeviceDatabase::LongestRetryMs);
    m_database.storeUnstoredRows();
    EXPECT_TRUE(storeRest());
    EXPECT_FALSE(m_database.isInOutage());
    EXPECT_EQ(stored(QStringLiteral("66666666")).size(), 1);
    EXPECT_EQ(storedCount(), 3);
}

// Batches share one open connection; one the server dropped meanwhile is
// replaced without an outage, and an idle one is closed.
TEST_P(StoreBatchTest, BatchesKeepTheirConnectionUntilIdleAndReplaceADroppedOne)
{
    auto storeBatch = [this](const QString& serial, const QString& gprs) {
        m_database.beginBatch();
        m_database.storeEntry(entryOf(serial, gprs, QStringLiteral("*")));
        m_database.endBatch();
    };
    storeBatch(QStringLiteral("11111111"), QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(m_database.holdsConnection());

    if (backend() == Backend::MariaDB) {
        // Every other connection to this test's database is the held one.
        const QVariantList ids = rawColumn(
            QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = ? AND ID <> CONNECTION_ID()"),
            {settings().databaseName});
        ASSERT_EQ(ids.size(), 1);
        ASSERT_TRUE(rawExec(QStringLiteral("KILL ") + QString::number(ids[0].toLongLong())));
    }
    storeBatch(QStringLiteral("11111111"), QStringLiteral("10.0.0.2"));
    EXPECT_TRUE(m_database.unstoredRows().isEmpty());
    EXPECT_FALSE(m_database.isInOutage());
    EXPECT_EQ(stored(QStringLiteral("11111111")), QStringList{QStringLiteral("10.0.0.2||Hall")});
    EXPECT_FALSE(errorLog().contains(QStringLiteral("Can't"))) << errorLog().toStdString();

    m_clock.advanceMs(DeviceDatabase::KeepOpenMs - 1);
    m_database.storeUnstoredRows();
    EXPECT_TRUE(m_database.holdsConnection());
    m_clock.advanceMs(1);
    m_database.storeUnstoredRows();
    EXPECT_FALSE(m_database.holdsConnection());
}

// With the worker, stores and deletions are written on its thread in the
// order they were made; a store is kept until its batch comes back, and a
// row changed meanwhile stays kept for the next batch.
TEST_P(StoreBatchTest, TheWorkerWritesInOrderAndKeepsWhatChangedMeanwhile)
{
    ASSERT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.1"), QStringLiteral("192.168.0.1"))));
    m_database.startWorker();

    m_database.beginBatch();
    for (int i = 0; i < 3000; ++i)
        m_database.storeEntry(entryOf(QString::number(20000000 + i), QStringLiteral("10.0.0.2"), QStringLiteral("*")));
    m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("*"), QStringLiteral("192.168.0.2")));
    m_database.endBatch();
    EXPECT_TRUE(m_database.isWriting());
    EXPECT_EQ(m_database.unstoredRows().count(), 3001);  // kept until handed back
    // Changed while its batch is out; deleted after its store.
    m_database.storeEntry(entryOf(QStringLiteral("20000000"), QStringLiteral("*"), QStringLiteral("192.168.0.3"), QStringLiteral("New")));
    m_database.storeEntry(entryOf(QStringLiteral("20000001"), QStringLiteral("10.0.0.4"), QStringLiteral("*")));
    EXPECT_TRUE(m_database.deleteFromDatabase(QStringLiteral("20000001")));

    EXPECT_TRUE(waitUntil([this] {
        m_database.storeUnstoredRows();
        return m_database.unstoredRows().isEmpty() && !m_database.isWriting() && storedCount() == 3000;
    }, 60000)) << errorLog().toStdString();
    EXPECT_EQ(stored(QStringLiteral("11111111")), QStringList{QStringLiteral("10.0.0.1|192.168.0.2|Hall")});
    EXPECT_EQ(stored(QStringLiteral("20000000")), QStringList{QStringLiteral("10.0.0.2|192.168.0.3|New")});
    EXPECT_TRUE(stored(QStringLiteral("20000001")).isEmpty());
    EXPECT_EQ(stored(QStringLiteral("20002999")), QStringList{QStringLiteral("10.0.0.2||Hall")});
    EXPECT_FALSE(errorLog().contains(QStringLiteral("Can't"))) << errorLog().toStdString();

    // A failing database with the worker: kept, reported once, and the
    // shutdown's last attempt gives up without waiting for ever.
    ASSERT_TRUE(hideTable());
    m_database.storeEntry(entryOf(QStringLiteral("33333333"), QStringLiteral("10.0.0.3"), QStringLiteral("*")));
    m_database.storeUnstoredRows();
    EXPECT_TRUE(waitUntil([this] { return m_database.isInOutage(); }, 60000));
    m_database.finishStores(60000);
    EXPECT_FALSE(m_database.hasWorker());
    EXPECT_EQ(m_database.unstoredRows().count(), 1);
    EXPECT_EQ(errorLog().count(QStringLiteral("Can't StoreEntry: ")), 1) << errorLog().toStdString();
    ASSERT_TRUE(showTable());
}

// Another table's batch (a history, say) runs on the stores' connection:
// at once without the worker, with it after the batches handed over before,
// and its outcome comes back on the calling thread.
TEST_P(StoreBatchTest, AnotherTablesBatchRunsAfterTheStoresHandedOverBefore)
{
    class CountBatch final : public StoreBatch {
    public:
        bool write(StoreSession& session) override
        {
            QSqlQuery query(session.connection().database());
            if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM TALU")) || !query.next())
                return false;
            rows = query.value(0).toInt();
            return true;
        }
        void openFailed(const Error&) override { rows = -1; }
        int rows = -2;
    };
    QThread* const caller = QThread::currentThread();
    auto count = [this, caller] {
        int rows = -3;
        bool onThisThread = false;
        bool done = false;
        m_database.runBatch(std::make_shared<CountBatch>(), [&](StoreBatch& batch) {
            rows = static_cast<CountBatch&>(batch).rows;
            onThisThread = QThread::currentThread() == caller;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 60000));
        EXPECT_TRUE(onThisThread);
        return rows;
    };
    ASSERT_TRUE(m_database.storeEntry(entryOf(QStringLiteral("11111111"), QStringLiteral("10.0.0.1"), QStringLiteral("*"))));
    EXPECT_EQ(count(), 1);

    m_database.startWorker();
    m_database.beginBatch();
    for (int i = 0; i < 500; ++i)
        m_database.storeEntry(entryOf(QString::number(20000000 + i), QStringLiteral("10.0.0.2"), QStringLiteral("*")));
    m_database.endBatch();
    ASSERT_TRUE(m_database.isWriting());
    EXPECT_EQ(count(), 501);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreBatchTest, testing::Values(Backend::SQLite, Backend::MariaDB), backendName);

}  // namespace
