#pragma once

#include "shell/help/DynamicHelp.h"

#include <memory>

class Clock;
class QWidget;
class frmCommonDynamicHelp;

// The help window of the widget front end, created on first use.
class DynamicHelpViews final : public HelpWindowHost {
public:
    explicit DynamicHelpViews(const Clock& clock);
    ~DynamicHelpViews() override;

    void ShowDynamicHelp(const QString& page, const QString& anchor) override;
    bool isHelpOpen() const override { return m_window != nullptr; }
    bool EndHelp() override;
    std::unique_ptr<UnpackProgress> ShowUnpackWindow(const QString& caption) override;
    QString browserEngineVersion() const override;

    // Null until the first help request.
    frmCommonDynamicHelp* window() { return m_window.get(); }

private:
    const Clock& m_clock;
    std::unique_ptr<frmCommonDynamicHelp> m_window;
};

// The context help of a window: its page, with the focused control as
// anchor when that control sits directly on the window.
void ShowContextHelpOf(QWidget* window);
