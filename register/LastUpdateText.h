#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// A LastUpdate text, "yyyy-MM-dd hh:mm:ss", read field by field: it is read
// for every row written (overdue check) and every row from the mirror peer,
// where the general date-time parser costs more than the rest of the row.
struct LastUpdateParts {
    QDate date;
    QTime time;
    bool isValid() const { return date.isValid() && time.isValid(); }
};

// Both parts invalid unless the text has exactly that form and names a real
// day and time of day.
LastUpdateParts readLastUpdateText(const QString& text);
