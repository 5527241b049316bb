#pragma once

#include <QString>
#include <QStringList>

// The machine's own IPv4 addresses on interfaces that are up, loopback left
// out, in a stable order: by interface index, then as the interface lists them.
QStringList machineAddresses();

// The adapter list of the network settings: the machine's addresses, then
// loopback (this computer only) and all addresses; a stored address that is
// none of them is listed too, marked, so opening the dialog never changes it.
struct AdapterList {
    QStringList entries;    // as shown
    QStringList addresses;  // the address of each entry
    // The entry of a stored local address: an exact match, else the first
    // entry that begins with it; the loopback entry for none stored.
    int indexOfStored(const QString& stored) const;
    QString addressAt(int index) const { return addresses.value(index); }
};

inline constexpr const char* LoopbackAddress = "127.0.0.1";
inline constexpr const char* AllAddresses = "0.0.0.0";

AdapterList adapterListOf(const QStringList& machineAddresses, const QString& stored = QString());
