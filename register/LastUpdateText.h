#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// A LastUpdate text, "yyyy-MM-dd hh:mm:ss", read field by field (see
// LastUpdateTime): the general date-time parser costs more than the rest of
// a row from the mirror peer.
struct LastUpdateParts {
    QDate date;
    QTime time;
    bool isValid() const { return date.isValid() && time.isValid(); }
};

// Both parts invalid unless the text has exactly that form and names a real
// day and time of day.
LastUpdateParts readLastUpdateText(const QString& text);
