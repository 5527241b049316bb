#pragma once

#include "register/HistoryRecorder.h"

#include <QDateTime>
#include <QDialog>

#include <vector>

class HistoryTimeline;
class QLabel;
class QTreeWidget;

// A device's history: its changes newest first, and the timeline of its
// last 30 days above them. It opens saying that the history is being read,
// and shows it once the rows are there.
class HistoryDialog final : public QDialog {
    Q_OBJECT
public:
    // overdueSince: the last contact of a device overdue now, else null.
    HistoryDialog(const QString& caption, QDateTime overdueSince, QWidget* parent = nullptr);

    // problem: why the history could not be read (shown instead of rows).
    void showHistory(const std::vector<HistoryEvent>& events, const QString& problem = QString());
    bool isLoading() const { return m_loading; }

    QTreeWidget* list() const { return m_list; }
    HistoryTimeline* timeline() const { return m_timeline; }
    QLabel* note() const { return m_note; }

    // "Address" and the others in the current language.
    static QString kindText(const QString& kind);

private:
    HistoryTimeline* m_timeline;
    QTreeWidget* m_list;
    QLabel* m_note;
    QDateTime m_overdueSince;
    bool m_loading = true;
};
