#pragma once

#include <QString>

// A port field: a whole decimal number from 1 to 65535, blanks around allowed.
bool parsePortText(const QString& text, qint32* port);
