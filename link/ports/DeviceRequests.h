#pragma once

#include <QString>

class Clock;
class DeviceTable;

// The answers to device and service-tool requests: the current addresses of
// one device, the device list, or (without "Query") the time and the peer.
// Every request gets an answer; reads the device table only.
class DeviceRequests {
public:
    DeviceRequests(const DeviceTable& table, const Clock& clock);

    // randomHexPrefix, TAB, the result for the message; peer is "address:port".
    QString answer(const QString& message, const QString& peer) const;
    // The result part alone; empty when the evaluation failed.
    QString evaluate(const QString& message, const QString& peer) const;

    // network is "", "GPRS" or "LAN"; one of serial number and name is given.
    QString queryDeviceInfo(const QString& network, const QString& serialNumber,
                            const QString& deviceName) const;
    QString queryDeviceList() const;

    // Eight uppercase hexadecimal digits of four random bytes.
    static QString randomHexPrefix();
    // The keyword matches the start of rest, also abbreviated to a shorter
    // first word, ignoring case; then rest loses the match and its blanks.
    static bool keywordMatch(const QString& keyword, QString& rest);

private:
    const DeviceTable& m_table;
    const Clock& m_clock;
};
