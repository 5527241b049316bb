#pragma once

#include <QWidget>

#include <memory>

class Clock;
class WebEngineHelpBrowser;
class clsCommonDynamicHelp;

// The help window: the browser covering it, the help logic behind it.
// Closing it only hides it; it ends at shutdown.
class frmCommonDynamicHelp final : public QWidget {
    Q_OBJECT
public:
    frmCommonDynamicHelp(const Clock& clock, const QString& entryPage, const QString& defaultTopic);
    ~frmCommonDynamicHelp() override;

    clsCommonDynamicHelp& help() { return *m_help; }
    WebEngineHelpBrowser* browser() { return m_browser; }

    // Refused (and reported) while the browser is busy.
    bool EndHelp();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WebEngineHelpBrowser* m_browser = nullptr;
    std::unique_ptr<clsCommonDynamicHelp> m_help;
    bool m_ended = false;
};
