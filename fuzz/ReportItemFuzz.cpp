// Feeds arbitrary device reports to the pending-report list as the receive
// pipeline hands them on (message, receive time, sender), arbitrary stored
// lists and arbitrary stored rows, then applies them. Whatever a message
// holds, it never sets a row's receive time or address, never adds a row of
// its own and never makes a row without a serial number.
#include "register/ChangeActions.h"
#include "register/DeviceStore.h"
#include "register/DeviceTable.h"
#include "register/PendingItemText.h"
#include "register/PendingReports.h"
#include "register/StatusDisplay.h"
#include "FuzzLogging.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <iterator>

namespace {

const QString Sender = QStringLiteral("10.0.0.1");
const QDateTime receiveTime(QDate(2026, 1, 2), QTime(3, 4, 5));

class CheckingStore final : public DeviceStore {
public:
    bool storeEntry(const DeviceEntry& entry) override
    {
        if (entry.serialNumber.trimmed().isEmpty())
            std::abort();
        if (checkAddresses) {
            for (const QString* address : {&entry.gprsIpAddress, &entry.lanIpAddress}) {
                if (*address != Sender && *address != QLatin1String("*"))
                    std::abort();
            }
            if (entry.lastUpdate != PendingItemText::receiveTimeText(receiveTime))
                std::abort();
        }
        return true;
    }
    Status deleteFromDatabase(const QString&) override { return {}; }
    bool checkAddresses = true;
};

class NoActions final : public ChangeActions {
public:
    Status doChangeActions(const DeviceEntry&, bool) override { return {}; }
};

class NoStatus final : public StatusDisplay {
public:
    void showLastUpdate(const LastUpdateStatus&) override {}
};

// The fields of a stored row, TAB-separated in declared order.
DeviceEntry rowOf(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char('\t'));
    DeviceEntry row;
    QString* texts[] = {&row.serialNumber, &row.targetName,  &row.deviceName,   &row.firmwareVersion,
                        &row.lastNetwork,  &row.gprsIpAddress, &row.gsmNumber,  &row.lanIpAddress,
                        &row.lastUpdate,   &row.remotePhrase, &row.remotePort,  &row.vdsLanPort,
                        &row.vdsGprsPort};
    for (qsizetype i = 0; i < fields.size() && i < qsizetype(std::size(texts)); ++i)
        *texts[i] = fields[i];
    row.remoteProt = qint16(fields.size());
    return row;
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
    CheckingStore store;
    NoActions actions;
    NoStatus status;
    PendingReports list(table, store, actions, status);
    int reports = 0;
    while (input.remaining_bytes() > 0) {
        const bool raw = input.ConsumeBool();
        const std::string bytes = input.ConsumeRandomLengthString(400);
        const QString text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
        if (raw) {
            // A list kept by an older version, or a stored row, in any shape.
            store.checkAddresses = false;
            if (input.ConsumeBool())
                list.appendListText(text);
            else
                list.appendDatabaseRow(rowOf(text));
        } else {
            list.appendReport(DeviceReport{text, receiveTime, Sender, 4000});
            ++reports;
        }
        const int before = table.rowCount();
        while (!list.isEmpty())
            list.updateFromList();
        // A report makes at most one row.
        if (!raw && table.rowCount() > before + 1)
            std::abort();
        store.checkAddresses = true;
    }
    for (int row = 1; row <= table.rowCount(); ++row) {
        if (table.readDeviceRow(row).serialNumber.trimmed().isEmpty())
            std::abort();
    }
    return 0;
}
