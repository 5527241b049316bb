#pragma once

#include <QString>
#include <QStringList>
#include <QDateTime>

class Clock;
class HelpBrowser;

// The help browser's logic: loads the entry page once, then shows requested
// pages one after another. A page is navigated to only when the browser is
// idle, so quick requests are all shown, in request order.
class HelpNavigator final {
public:
    enum class State { NotInitialized = 1, WaitForHelpFile = 2, WaitForPage = 3, Ready = 4 };

    // Lifts the browser's script lockdown for the help pages while it lives.
    HelpNavigator(HelpBrowser& browser, const Clock& clock);
    HelpNavigator(const HelpNavigator&) = delete;
    HelpNavigator& operator=(const HelpNavigator&) = delete;

    // Starts loading the entry page, which shows the default topic.
    void init(const QString& entryPage, const QString& defaultTopic);

    // Queues "page.htm#anchor"; navigates at once when idle. An empty page is
    // the default topic. A page name that is not a plain file name is refused.
    void showPage(const QString& page, const QString& anchor);

    // Browser events.
    void documentComplete(const QString& address, bool topDocument);
    void navigateError(const QString& address);
    void scriptError(const QString& text);

    // True while a navigation is under way, for at most 5 seconds after it began.
    bool isBusy() const;
    // Lets the browser go and restores the lockdown; false (and reported) when busy.
    bool end(const QString& windowName);

    State state() const { return m_state; }
    QString entryPage() const { return m_entryAddress; }
    QStringList pendingPages() const { return m_pendingPages; }

    static QString stateName(State state);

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
