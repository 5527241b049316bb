// Feeds arbitrary requests to the device-query evaluation over a table of a
// few arbitrary devices. Every request gets an answer that starts with eight
// hexadecimal digits and a TAB; the evaluation reads the table only and gives
// the same result for the same request.
#include "link/ports/DeviceRequests.h"
#include "register/DeviceTable.h"
#include "shell/Clock.h"
#include "FuzzLogging.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

// Stands still at one moment, so two evaluations of the same request cannot differ merely because
// time passed between them.
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); }
};

// Latin-1 turns each byte into exactly one character, and the size is passed along, so zero bytes
// stay in the text and its length equals the number of bytes taken, at most `most`.
QString text(FuzzedDataProvider& input, std::size_t most)
{
    const std::string bytes = input.ConsumeRandomLengthString(most);
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

bool isAnswerPrefix(const QString& answer)
{
    // The size test comes first because at(8) needs a ninth character; "0000001A" plus a TAB is
    // the shortest form that passes. Lowercase a to f is refused below.
    if (answer.size() < 9 || answer.at(8) != QLatin1Char('\t'))
        return false;
    for (int i = 0; i < 8; ++i) {
        const QChar c = answer.at(i);
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    DeviceTable table;
    const int devices = input.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < devices; ++i) {
        DeviceEntry entry;
        entry.serialNumber = text(input, 9);
        entry.deviceName = text(input, 40);
        entry.targetName = text(input, 20);
        entry.lastNetwork = input.ConsumeBool() ? QStringLiteral("GPRS") : QStringLiteral("LAN");
        entry.gprsIpAddress = text(input, 15);
        entry.lanIpAddress = text(input, 15);
        entry.remotePhrase = text(input, 20);
        entry.remoteProt = input.ConsumeIntegral<qint16>();
        // Entries with a blank serial number are left out, so the table can hold fewer rows than
        // `devices`; later loops therefore go by rowCount().
        if (!entry.serialNumber.trimmed().isEmpty())
            table.upsertDeviceRow(entry);
    }
    std::vector<DeviceEntry> before;
    for (int row = 1; row <= table.rowCount(); ++row)
        before.push_back(table.readDeviceRow(row));

    FixedClock clock;
    const DeviceRequests requests(table, clock);
    // Each pass takes at least one byte, even when the message comes out empty, so the loop ends.
    while (input.remaining_bytes() > 0) {
        const QString message = text(input, 300);
        const QString peer = QStringLiteral("127.0.0.1:4000");
        if (!isAnswerPrefix(requests.answer(message, peer)))
            std::abort();
        if (requests.evaluate(message, peer) != requests.evaluate(message, peer))
            std::abort();
    }
    // Equal counts must be established first: table rows count from 1 and `before` from 0, so row
    // 3 is compared with before[2], which has to exist.
    if (table.rowCount() != int(before.size()))
        std::abort();
    for (int row = 1; row <= table.rowCount(); ++row) {
        const DeviceEntry after = table.readDeviceRow(row);
        if (after.serialNumber != before[std::size_t(row - 1)].serialNumber
            || after.deviceName != before[std::size_t(row - 1)].deviceName)
            std::abort();
    }
    return 0;
}
