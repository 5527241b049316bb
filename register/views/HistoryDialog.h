#pragma once

#include "register/HistoryRecorder.h"

#include <QDateTime>
#include <QDialog>

#include <vector>

class HistoryTimeline;
class QLabel;
class QTreeWidget;

// A device's history: its changes newest first, and the timeline of its
// last 30 days above them.
class HistoryDialog final : public QDialog {
    Q_OBJECT
public:
    // problem: why the history could not be read (shown instead of rows).
    HistoryDialog(const QString& caption, const std::vector<HistoryEvent>& events, const QString& problem,
                  QDateTime overdueSince, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    HistoryTimeline* timeline() const { return m_timeline; }

    // "Address" and the others in the current language.
    static QString kindText(const QString& kind);

private:
    HistoryTimeline* m_timeline;
    QTreeWidget* m_list;
    QLabel* m_note;
};
