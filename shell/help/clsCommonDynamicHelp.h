#pragma once

#include <QString>
#include <QStringList>
#include <QDateTime>

class Clock;
class HelpBrowser;

// The help browser's logic: loads the entry page once, then shows requested
// pages one after another. A page is navigated to only when the browser is
// idle, so quick requests are all shown, in request order.
class clsCommonDynamicHelp final {
public:
    enum class State { NotInitialized = 1, WaitForHelpFile = 2, WaitForPage = 3, Ready = 4 };

    // Lifts the browser's script lockdown for the help pages while it lives.
    clsCommonDynamicHelp(HelpBrowser& browser, const Clock& clock);
    clsCommonDynamicHelp(const clsCommonDynamicHelp&) = delete;
    clsCommonDynamicHelp& operator=(const clsCommonDynamicHelp&) = delete;

    // Starts loading the entry page, which shows the default topic.
    void Init(const QString& entryPage, const QString& defaultTopic);

    // Queues "page.htm#anchor"; navigates at once when idle. An empty page is
    // the default topic. A page name that is not a plain file name is refused.
    void ShowPage(const QString& page, const QString& anchor);

    // Browser events.
    void DocumentComplete(const QString& address, bool topDocument);
    void NavigateError(const QString& address);
    void ScriptError(const QString& text);

    // True while a navigation is under way, for at most 5 seconds after it began.
    bool Busy() const;
    // Lets the browser go and restores the lockdown; false (and reported) when busy.
    bool End(const QString& windowName);

    State state() const { return m_state; }
    QString entryPage() const { return m_entryAddress; }
    QStringList pendingPages() const { return m_pendingPages; }

    static QString StateName(State state);

private:
    void navigateNext();
    void pageLoaded();
    bool isCurrentNavigation(const QString& address) const;

    HelpBrowser& m_browser;
    const Clock& m_clock;
    State m_state = State::NotInitialized;
    QString m_entryAddress;
    QString m_defaultTopic;
    QString m_current;  // the address of the navigation under way
    QStringList m_pendingPages;
    QDateTime m_lastNavigation;
    int m_savedLockdown = 1;
    bool m_ended = false;
};
