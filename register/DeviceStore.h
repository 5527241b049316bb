#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <QString>

// The device database as the register sees it. Both operations report their
// own failures; storeEntry's false only tells the caller that nothing was
// stored.
class DeviceStore {
public:
    virtual ~DeviceStore() = default;
    virtual bool storeEntry(const DeviceEntry& entry) = 0;
    // Every stored row of the serial number.
    virtual Status deleteFromDatabase(const QString& serialNumber) = 0;
};
