#pragma once

#include <QLabel>

// A status-bar panel of one line. Where the bar is too narrow its text is
// cut with "…" instead of widening the window, and the whole text is then
// its tooltip.
class StatusPanel final : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // True while the panel shows its text cut.
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect textArea() const;
};
