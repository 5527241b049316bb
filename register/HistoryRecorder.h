#pragma once

#include <QString>

// One change in a device's life that its history keeps: a new address or
// network, the first contact after it was overdue, becoming overdue.
struct HistoryEvent {
    QString serialNumber;
    QString time;  // "YYYY-MM-DD hh:mm:ss", as LastUpdate
    QString kind;  // one of the kind texts below, stored as they are
    QString oldValue;
    QString newValue;

    static constexpr const char* Address = "Address";
    static constexpr const char* Network = "Network";
    static constexpr const char* Overdue = "Overdue";      // old: the last contact
    static constexpr const char* Recovered = "Recovered";  // old: the last contact before
    static constexpr const char* Contacts = "Contacts";    // new: reports since the last such row
};

// Where the register hands the changes it sees. It must not block: the
// report path calls it.
class HistoryRecorder {
public:
    virtual ~HistoryRecorder() = default;
    virtual void record(HistoryEvent event) = 0;
    // A report of the device was applied (counted per day for the timeline).
    virtual void contact(const QString& serialNumber) = 0;
};
