#pragma once

#include <QString>
#include <QStringList>

// The machine's own IPv4 addresses on interfaces that are up, loopback left
// out, in a stable order: by interface index, then as the interface lists them.
QStringList machineAddresses();

// The adapter list of the network settings: the addresses, a prompt before
// them when there is a choice, or one entry saying that there is none.
struct AdapterList {
    QStringList entries;
    bool hasPrompt = false;
    bool noAdapter = false;
    // Fewer than two entries leave nothing to choose.
    bool readOnly() const { return entries.size() < 2; }
    // The entry of a stored local address: an exact match, else the first
    // entry that begins with it; 0 (the first entry) when there is none.
    int indexOfStored(const QString& stored) const;
    // Whether the entry at index names the address devices reach: the only
    // entry, or any entry but the first.
    bool isChosen(int index) const { return entries.size() == 1 || index > 0; }
    // The address an entry stands for; empty for the prompt and the no-adapter entry.
    QString addressAt(int index) const;
};

AdapterList adapterListOf(const QStringList& addresses);
