#pragma once

#include "register/DeviceEntry.h"

#include <QString>

// Replaces "<Key>" placeholders with the entry's values, key by key in a
// fixed order; "<LastIpAds>" is the address of the network used last and
// "<RemoteProt>" the code in decimal. values go in as they are, "*" included.
QString expandPlaceholders(const DeviceEntry& entry, const QString& text);

// The address of the network the device used last, empty for other networks.
QString lastIpAddress(const DeviceEntry& entry);
