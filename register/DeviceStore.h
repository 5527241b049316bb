#pragma once

#include "register/DeviceEntry.h"

// The device database as the register sees it. storeEntry reports its own
// failures; false only tells the caller that nothing was stored.
class DeviceStore {
public:
    virtual ~DeviceStore() = default;
    virtual bool storeEntry(const DeviceEntry& entry) = 0;
};
