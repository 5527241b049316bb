#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

// The actions run for every applied report. A failure the actions do not
// handle themselves comes back as its Error; the caller then reports it and
// skips its remaining steps.
class ChangeActions {
public:
    virtual ~ChangeActions() = default;
    virtual Status doChangeActions(const DeviceEntry& entry, bool fromDatabase) = 0;
};
