#pragma once

#include "app/StartChecks.h"
#include "shell/AccessRights.h"

// The start checks' access-rights step: grant the data files to the users
// group, hand what stays locked to Quillon.
class DataFileAccessRepair final : public AccessRightsCheck {
public:
    bool checkAndRepair(const QString& dataFolder, const QString& patterns) override
    {
        return modifyAccessList(dataFolder, patterns);
    }
    QStringList takeBufferedMessages() override { return takeAccessRepairLog(); }
};
