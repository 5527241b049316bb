#pragma once

#include <QWidget>

#include <memory>

class Clock;
class WebEngineHelpBrowser;
class HelpNavigator;

// The help window: the browser covering it, the help logic behind it.
// Closing it only hides it; it ends at shutdown.
class HelpWindow final : public QWidget {
    Q_OBJECT
public:
    HelpWindow(const Clock& clock, const QString& entryPage, const QString& defaultTopic);
    ~HelpWindow() override;

    HelpNavigator& help() { return *m_help; }
    WebEngineHelpBrowser* browser() { return m_browser; }

    // Refused (and reported) while the browser is busy.
    bool endHelp();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WebEngineHelpBrowser* m_browser = nullptr;
    std::unique_ptr<HelpNavigator> m_help;
    bool m_ended = false;
};
