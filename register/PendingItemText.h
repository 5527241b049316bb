#pragma once

#include "register/PendingItem.h"

#include <QString>
#include <QStringView>

// The text form of pending items, kept where the list is stored
// ("Main"/"UpdateList", and "Main"/"UnstoredRows" for kept rows); in memory
// the items are typed. Stored by every version, so it never changes:
//   report item:        message, code 3, receive time "YYYY-MM-DD hh:mm:ss",
//                       TAB, sender address;
//   database-row item:  "--------", TAB, SerialNumber, TargetName, DeviceName,
//                       FirmwareVersion, LastNetwork, RemotePort, RemotePhrase,
//                       VdSGprsPort, VdSLanPort, RemoteProt (decimal) and
//                       GsmNumber, TAB-separated, code 3, LastUpdate, TAB,
//                       GPRS address, TAB, LAN address, TAB.
// In a stored list every item is followed by code 0.
namespace PendingItemText {

inline constexpr QChar ItemEnd = u'\0';
inline constexpr QChar TimeSeparator = u'\x03';
inline constexpr QLatin1StringView DatabaseRowMark("--------");

// "YYYY-MM-DD hh:mm:ss" of the time as it stands (the clock's local time);
// empty for an invalid time.
QString receiveTimeText(const QDateTime& when);

QString reportItem(const DeviceReport& report);
// An address of "*" is left out, separators inside a field become blanks.
QString databaseRowItem(const DeviceEntry& entry);
QString itemText(const PendingItem& item);

// Whether the text's leading field is the database-row mark.
bool isDatabaseRow(QStringView item);
// A stored item (already checked at append) in typed form. The fields are
// read as every version read them: cut to their lengths, missing ones empty.
PendingItem parseItem(const QString& item);

}  // namespace PendingItemText
