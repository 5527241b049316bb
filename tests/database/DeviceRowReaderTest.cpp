#include "DatabaseBackend.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/DeviceDatabase.h"
#include "register/db/DeviceRowReader.h"

#include <QStringList>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

std::vector<DeviceEntry> readRows(DatabaseConnection& connection, bool byQuery, bool* ok)
{
    std::vector<DeviceEntry> rows;
    ConnectionScope scope(connection);
    const auto append = [&](const DeviceEntry& row) { rows.push_back(row); };
    *ok = (byQuery ? DeviceRowReader::readByQuery(connection, append) : DeviceRowReader::readAll(connection, append)).ok();
    return rows;
}

using DeviceRowReaderTest = BackendTest;

// The start-up's reader hands on every value exactly as a Qt query and
// TaluColumn::load make it: for the table the program creates, for one with
// its columns in another order, other case and other kinds, and for one whose
// RemoteProt only the Qt query reads.
TEST_P(DeviceRowReaderTest, ReadsEveryValueAsTheQtQueryDoes)
{
    struct Schema {
        const char* name;
        const char* create;  // nullptr: the program's own table
        bool textDate;       // LastUpdate is a text column
        bool deviceName;     // the table has DeviceName
        const char* zeroDate;
    };
    const Schema schemas[] = {
        {"own", nullptr, false, true, "0000-00-00 00:00:00"},
        {"other kinds",
         "CREATE TABLE TALU (Extra INTEGER, gsmnumber VARCHAR(40), serialnumber VARCHAR(20), TargetName TEXT, "
         "DeviceName MEDIUMTEXT, LastNetwork CHAR(4), GprsIpAddress VARCHAR(15), LanIpAddress VARBINARY(15), "
         "LastUpdate VARCHAR(30), FirmwareVersion TINYTEXT, RemotePort TEXT, RemotePhrase BLOB, VdSGprsPort TEXT, "
         "VdSLanPort TEXT, RemoteProt BIGINT)",
         true, true, nullptr},
        {"dates only", "CREATE TABLE TALU (SerialNumber TEXT, LastUpdate DATE, RemoteProt MEDIUMINT)", false, false,
         "0000-00-00"},
        {"floating protocol", "CREATE TABLE TALU (SerialNumber TEXT, DeviceName TEXT, LastUpdate DATETIME, RemoteProt DOUBLE)",
         false, true, "0000-00-00 00:00:00"},
    };
    const QVariant null(QMetaType::fromType<QString>());
    // A text that looks like a number becomes one in an SQLite column of
    // numeric affinity (DATETIME, VARBINARY).
    const QVariantList dates = {QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("2026-01-02"),
                                QStringLiteral("2026-01-02T03:04:05"), QStringLiteral("20260102"), null};
    const QVariantList textDates = dates + QVariantList{QStringLiteral("not a date"), QStringLiteral(" 2026-01-02 03:04:05 ")};
    const QVariantList texts = {QStringLiteral("Müller Ω \U0001F600"), QStringLiteral(""), null,
                                QStringLiteral("a\tb\x03" "c"), QStringLiteral("007"), QStringLiteral("1.50"),
                                QByteArray("bytes")};
    const QVariantList protocols = {51, 70000, -5, 32767, -32768, QVariant(QMetaType::fromType<int>())};
    for (const Schema& schema : schemas) {
        SCOPED_TRACE(schema.name);
        DeviceDatabase database;
        ASSERT_TRUE(database.openDeviceDatabase(settings()));
        if (schema.create) {
            ASSERT_TRUE(rawExec(QStringLiteral("DROP TABLE TALU")));
            ASSERT_TRUE(rawExec(QLatin1String(schema.create)));
        }
        int number = 0;
        for (const QVariant& protocol : protocols) {
            for (const QVariant& date : schema.textDate ? textDates : dates) {
                const QVariant& text = texts[number % texts.size()];
                QString columns = QStringLiteral("SerialNumber, LastUpdate, RemoteProt");
                QVariantList values = {QStringLiteral("%1").arg(++number, 8, 10, QLatin1Char('0')), date, protocol};
                if (schema.deviceName) {
                    columns += QStringLiteral(", DeviceName");
                    values << text;
                }
                if (schema.textDate) {
                    columns += QStringLiteral(", TargetName, LanIpAddress, RemotePhrase, gsmnumber");
                    values << text << text << text << text;
                }
                ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU (") + columns + QStringLiteral(") VALUES (")
                                        + QStringLiteral("?, ").repeated(values.size() - 1) + QStringLiteral("?)"),
                                    values));
            }
        }
        // Bytes that are not UTF-8 in an SQLite text.
        if (backend() == Backend::SQLite && schema.deviceName) {
            ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU (SerialNumber, DeviceName) VALUES ('bytes', CAST(X'4DC3FF80E282' AS TEXT))")));
        }
        // A zero date: the server keeps it, and it reads as no date.
        if (backend() == Backend::MariaDB && schema.zeroDate) {
            ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU (SerialNumber, LastUpdate) VALUES ('zero', ?)"),
                                {QLatin1String(schema.zeroDate)}));
        }

        bool queried = false;
        bool read = false;
        const std::vector<DeviceEntry> expected = readRows(*database.connection(), true, &queried);
        const std::vector<DeviceEntry> actual = readRows(*database.connection(), false, &read);
        ASSERT_TRUE(queried && read) << errorLog().toStdString();
        ASSERT_GE(expected.size(), 12u);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i], expected[i]) << expected[i].serialNumber.toStdString() << " "
                                              << actual[i].lastUpdate.toStdString() << "|"
                                              << expected[i].lastUpdate.toStdString() << " "
                                              << actual[i].deviceName.toStdString() << "|"
                                              << expected[i].deviceName.toStdString();
        }
        EXPECT_EQ(errorLog(), QString());
        ASSERT_TRUE(rawExec(QStringLiteral("DROP TABLE TALU")));
    }
}

// A local time that the time zone skips (the hour a daylight-saving change
// leaves out) is a time another server may well have written: it loads as
// stored.
TEST_P(DeviceRowReaderTest, ATimeInADaylightSavingGapLoadsAsStored)
{
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    DeviceDatabase database;
    ASSERT_TRUE(database.openDeviceDatabase(settings()));
    ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU (SerialNumber, LastUpdate) VALUES ('12345678', ?)"),
                        {QStringLiteral("2026-03-29 02:30:00")}));
    bool ok = false;
    const std::vector<DeviceEntry> rows = readRows(*database.connection(), false, &ok);
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().lastUpdate, QStringLiteral("2026-03-29 02:30:00"));
}

INSTANTIATE_TEST_SUITE_P(Backends, DeviceRowReaderTest, testing::Values(Backend::SQLite, Backend::MariaDB),
                         backendName);

}  // namespace
