#pragma once

#include <QString>

// Remote protocol codes as the record and the database hold them; the grid
// shows the names.
QString remoteProtocolName(qint16 code);     // "?" for an unknown code
qint16 remoteProtocolValue(const QString& name);  // exact match, else 0
// What a cell showing the code's name reads back as: the code when it has a
// name, else 0 (the code of no name, "?").
qint16 namedRemoteProtocol(qint16 code);
// Sorting by the column orders the names as texts without regard to case:
// the rank of the code's name (or "?") in that order.
int remoteProtocolSortRank(qint16 code);
