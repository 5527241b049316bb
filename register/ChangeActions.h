#pragma once

#include "register/DeviceEntry.h"

// The actions run for every applied report. A failure the actions do not
// handle themselves is raised as the pending error and returned as false;
// the caller then reports it and skips its remaining steps.
class ChangeActions {
public:
    virtual ~ChangeActions() = default;
    virtual bool doChangeActions(const DeviceEntry& entry, bool fromDatabase) = 0;
};
