#pragma once

#include <QString>

// Remote protocol codes as the record and the database hold them; the table
// shows the names.
QString remoteProtocolName(qint16 code);     // "?" for an unknown code
qint16 remoteProtocolValue(const QString& name);  // exact match, else 0
