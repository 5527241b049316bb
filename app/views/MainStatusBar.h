#pragma once

#include <QStatusBar>
#include <QTimer>

class QLabel;

// sbrMain: the panels "Date" and "Time" (kept current by the bar itself),
// "Fleet" and "Link" (the counts and the link's health, once a second),
// "Mirror" and "Action" (hidden while empty). The "Action" panel counts down
// in main ticks. Where the bar is too narrow, the link's and the message's
// texts are cut with "…" and shown whole as the panel's tooltip. Double
// clicks on panels 1, 2 and then 4 ask for the trace dialog; any other
// sequence only clears the "Action" panel.
class MainStatusBar final : public QStatusBar {
    Q_OBJECT
public:
    explicit MainStatusBar(QWidget* parent = nullptr);

    QLabel* panel(int number) const;  // 1 to 4: Date, Time, Mirror, Action
    QLabel* fleetPanel() const { return m_fleet; }
    QLabel* linkPanel() const { return m_link; }
    QString panelText(int number) const;

    void showStatusMessage(const QString& text, int ticks);
    void showMirrorStatus(const QString& text);
    void showFleetStatus(const QString& fleet, const QString& link);
    // One main tick: true when the countdown has just reached zero.
    bool countDown();
    int countdown() const { return m_countdown; }

    // The double-click gesture; panel 4 with state 2 emits traceDialogRequested.
    void panelDoubleClicked(int number);
    int gestureState() const { return m_gesture; }

signals:
    void traceDialogRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showClock();

    QLabel* m_date;
    QLabel* m_time;
    QLabel* m_fleet;
    QLabel* m_link;
    QLabel* m_mirror;
    QLabel* m_action;
    QTimer m_clock;
    int m_countdown = 0;
    int m_gesture = 0;
};
