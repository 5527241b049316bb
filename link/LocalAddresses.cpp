/*
 * Collects the machine's IPv4 addresses and builds the list of local addresses a user can choose
 * from. adapterListOf() fills two parallel string lists, and indexOfStored() later finds the entry
 * for a stored address in them. Both accept the beginning of an address as a match, so their
 * matching rules have to be changed together.
 */
#include "link/LocalAddresses.h"

#include "shell/Language.h"

#include <QNetworkInterface>

#include <algorithm>

QStringList machineAddresses()
{
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const QNetworkInterface& a, const QNetworkInterface& b) { return a.index() < b.index(); });
    QStringList addresses;
    for (const QNetworkInterface& networkInterface : std::as_const(interfaces)) {
        const auto flags = networkInterface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
                continue;
            const QString text = address.toString();
            // Two interfaces can carry the same address; it is listed once, at its first place.
            if (!addresses.contains(text))
                addresses << text;
        }
    }
    return addresses;
}

namespace {
// Appends to both lists at once, which keeps entry i and address i together.
void addEntry(AdapterList& list, const QString& address, const QString& note)
{
    list.addresses << address;
    list.entries << (note.isEmpty() ? address : address + QStringLiteral("  (") + note + QLatin1Char(')'));
}

int exactIndex(const AdapterList& list, const QString& address) { return static_cast<int>(list.addresses.indexOf(address)); }
}  // namespace

AdapterList adapterListOf(const QStringList& addresses, const QString& stored)
{
    AdapterList list;
    for (const QString& address : addresses)
        addEntry(list, address, {});
    addEntry(list, QLatin1String(LoopbackAddress),
             translated(QStringLiteral("nur dieser Rechner"), QStringLiteral("this computer only")));
    addEntry(list, QLatin1String(AllAddresses), translated(QStringLiteral("alle Adressen"), QStringLiteral("all addresses")));
    const QString trimmed = stored.trimmed();
    // An empty stored address adds no entry. A beginning counts as listed only against the
    // machine's own addresses: "10.0" adds nothing when one of them starts so, while "127" gets
    // its own marked entry, which indexOfStored() then finds as an exact match.
    bool listed = trimmed.isEmpty() || exactIndex(list, trimmed) >= 0;
    for (qsizetype i = 0; !listed && i < addresses.size(); ++i)
        listed = addresses.at(i).startsWith(trimmed);
    if (!listed)
        addEntry(list, trimmed, translated(QStringLiteral("nicht auf diesem Rechner"), QStringLiteral("not on this computer")));
    return list;
}

int AdapterList::indexOfStored(const QString& stored) const
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return exactIndex(*this, QLatin1String(LoopbackAddress));
    // An exact match first: "10.0.0.1" must not pick "10.0.0.12" listed before it.
    if (const int exact = exactIndex(*this, trimmed); exact >= 0)
        return exact;
    for (int i = 0; i < addresses.size(); ++i) {
        if (addresses.at(i).startsWith(trimmed))
            return i;
    }
    // Gives -1 if the list holds no loopback entry, as in an AdapterList not filled by
    // adapterListOf().
    return exactIndex(*this, QLatin1String(LoopbackAddress));
}
