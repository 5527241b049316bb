#pragma once

#include "register/DeviceEntry.h"
#include "register/DeviceReport.h"

#include <QString>
#include <QStringView>

#include <variant>

// A stored item that could not be read. It keeps its place in the list and
// fails when its turn comes, as a stored item always did.
struct UnreadableItem {
    enum class Fault : quint8 { NoReceiveTime, ProtocolOverflow };
    Fault fault = Fault::NoReceiveTime;
    QString text;  // as stored, so it is stored again unchanged
};

// One pending item: a device report, or a row that enters the table as it is
// (read back from the database, or kept unstored at the last shutdown).
using PendingItem = std::variant<DeviceReport, DeviceEntry, UnreadableItem>;

// Whether a report (or row) of this firmware carries DeviceName and GsmNumber
// after RemoteProt. Ordinal text comparison, so "5.5" and "6.00" are newer
// than "5.42" and "10.00" is not.
inline bool firmwareCarriesNameAndGsm(QStringView firmwareVersion)
{
    return firmwareVersion.compare(QLatin1StringView("5.42"), Qt::CaseSensitive) > 0;
}
