// Feeds arbitrary mirror payloads to the message parsers. A SyncReq payload
// that is taken gives an entry that builds back into a payload parsing to the
// same entry; a login names a window within bounds.
#include "mirror/MirrorMessages.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

bool sameEntry(const DeviceEntry& a, const DeviceEntry& b)
{
    return a.serialNumber == b.serialNumber && a.targetName == b.targetName && a.deviceName == b.deviceName
           && a.firmwareVersion == b.firmwareVersion && a.lastNetwork == b.lastNetwork
           && a.gprsIpAddress == b.gprsIpAddress && a.gsmNumber == b.gsmNumber && a.lanIpAddress == b.lanIpAddress
           && a.lastUpdate == b.lastUpdate && a.remotePhrase == b.remotePhrase && a.remotePort == b.remotePort
           && a.vdsLanPort == b.vdsLanPort && a.vdsGprsPort == b.vdsGprsPort && a.remoteProt == b.remoteProt;
}

QString text(FuzzedDataProvider& input, std::size_t most)
{
    const std::string bytes = input.ConsumeRandomLengthString(most);
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    while (input.remaining_bytes() > 0) {
        const QString payload = text(input, 1200);
        switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: {
            const SyncPayload sync = parseSyncPayload(payload);
            // The answer names at most one character more than a serial number has.
            if (sync.serialNumber.size() > 10 || (!sync.entry && sync.problem.isEmpty()))
                std::abort();
            if (!sync.entry)
                break;
            const DeviceEntry& entry = *sync.entry;
            if (entry.serialNumber.isEmpty() || entry.serialNumber.size() > 9 || !isLastUpdateText(entry.lastUpdate))
                std::abort();
            const SyncPayload again = parseSyncPayload(buildSyncPayload(entry));
            if (!again.entry || !sameEntry(entry, *again.entry))
                std::abort();
            break;
        }
        case 1: {
            const LoginPayload login = parseLoginPayload(payload);
            if (login.window < 1 || login.window > MaxMirrorWindow)
                std::abort();
            // What this side sends, the peer reads back.
            if (!login.id.contains(QLatin1Char('\t'))) {
                const LoginPayload back = parseLoginPayload(buildLoginPayload(login.id, QStringLiteral("1.4.0.6"), login.window));
                if (back.id != login.id || back.window != login.window)
                    std::abort();
            }
            break;
        }
        default: {
            const QString message = buildMirrorMessage(static_cast<MirrorMessageCode>(input.ConsumeIntegral<uint8_t>()), payload);
            if (message.size() != payload.size() + 2 || message.at(1) != QLatin1Char('\t'))
                std::abort();
            (void)isLastUpdateText(payload);
            break;
        }
        }
    }
    return 0;
}
