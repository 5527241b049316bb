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
            if (!addresses.contains(text))
                addresses << text;
        }
    }
    return addresses;
}

AdapterList adapterListOf(const QStringList& addresses)
{
    AdapterList list;
    list.entries = addresses;
    if (list.entries.isEmpty()) {
        list.entries << translated(QStringLiteral("--- Kein Netzwerkadapter gefunden ---"),
                           QStringLiteral("--- No network adapter found ---"));
        list.noAdapter = true;
    } else if (list.entries.size() >= 2) {
        list.entries.prepend(translated(QStringLiteral("Bitte IP-Adresse des Netzwerkadapters auswählen"),
                                QStringLiteral("Please choose the IP address of the network adapter")));
        list.hasPrompt = true;
    }
    return list;
}

int AdapterList::indexOfStored(const QString& stored) const
{
    if (stored.isEmpty() || noAdapter)
        return 0;
    const int first = hasPrompt ? 1 : 0;
    // An exact match first: "10.0.0.1" must not pick "10.0.0.12" listed before it.
    for (int i = first; i < entries.size(); ++i) {
        if (entries.at(i) == stored)
            return i;
    }
    for (int i = first; i < entries.size(); ++i) {
        if (entries.at(i).startsWith(stored))
            return i;
    }
    return 0;
}

QString AdapterList::addressAt(int index) const
{
    if (noAdapter || index < 0 || index >= entries.size() || (hasPrompt && index == 0))
        return {};
    return entries.at(index);
}
