#pragma once

#include "shell/help/DynamicHelp.h"

#include <memory>

class Clock;
class QWidget;
class HelpWindow;

// The help window of the widget front end, created on first use.
class DynamicHelpViews final : public HelpWindowHost {
public:
    explicit DynamicHelpViews(const Clock& clock);
    ~DynamicHelpViews() override;

    void showDynamicHelp(const QString& page, const QString& anchor) override;
    bool isHelpOpen() const override { return m_window != nullptr; }
    bool endHelp() override;
    std::unique_ptr<UnpackProgress> showUnpackWindow(const QString& caption) override;
    QString browserEngineVersion() const override;

    // Null until the first help request.
    HelpWindow* window() { return m_window.get(); }

private:
    const Clock& m_clock;
    std::unique_ptr<HelpWindow> m_window;
};

// The context help of a window: its page, with the focused control as
// anchor when that control sits directly on the window.
void showContextHelpOf(QWidget* window);
