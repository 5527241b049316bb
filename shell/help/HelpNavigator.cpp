#include "shell/help/HelpNavigator.h"

#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/help/HelpBrowser.h"

#include <QRegularExpression>

namespace {
constexpr qint64 kBusySeconds = 5;

// A file of the help folder itself: no folders, no way up.
bool isPlainPageName(const QString& page)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_ .-]*$"));
    return plain.match(page).hasMatch() && !page.contains(QLatin1String(".."));
}

bool isPlainAnchor(const QString& anchor)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]*$"));
    return plain.match(anchor).hasMatch();
}

QString withoutAnchor(const QString& address)
{
    const qsizetype hash = address.indexOf(QLatin1Char('#'), address.lastIndexOf(QLatin1Char('/')) + 1);
    return hash < 0 ? address : address.left(hash);
}
}  // namespace

HelpNavigator::HelpNavigator(HelpBrowser& browser, const Clock& clock) : m_browser(browser), m_clock(clock)
{
    m_savedLockdown = m_browser.readLockdown();
    if (m_savedLockdown != 0) {
        m_browser.writeLockdown(0);
        logMain(QStringLiteral("Local scripts enabled for Dynamic Help"));
    }
}

QString HelpNavigator::stateName(State state)
{
    switch (state) {
    case State::NotInitialized:
        return QStringLiteral("Not initalized");
    case State::WaitForHelpFile:
        return QStringLiteral("WaitForHelpFile");
    case State::WaitForPage:
        return QStringLiteral("WaitForPage");
    case State::Ready:
        return QStringLiteral("Ready");
    }
    return {};
}

void HelpNavigator::init(const QString& entryPage, const QString& defaultTopic)
{
    m_entryAddress = entryPage;
    m_entryAddress.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_defaultTopic = defaultTopic;
    m_state = State::WaitForHelpFile;
    m_current = m_entryAddress;
    m_browser.navigate(m_entryAddress);
    m_lastNavigation = m_clock.now();
}

void HelpNavigator::showPage(const QString& page, const QString& anchor)
{
    QString address = page.isEmpty() ? m_defaultTopic : page;
    if (!address.toLower().endsWith(QLatin1String(".htm")))
        address += QStringLiteral(".htm");
    if (!isPlainPageName(address) || !isPlainAnchor(anchor)) {
        reportFailure(QStringLiteral("Can't ShowPage"),
                      Error{static_cast<qint32>(0x80070057u),
                            QStringLiteral("No page of the help folder: ") + page
                                + (anchor.isEmpty() ? QString() : QLatin1Char('#') + anchor),
                            QStringLiteral("clsCommonDynamicHelp")});
        return;
    }
    if (!anchor.isEmpty())
        address += QLatin1Char('#') + anchor;
    m_pendingPages.append(address);
    if (m_state == State::Ready)
        navigateNext();
}

void HelpNavigator::navigateNext()
{
    m_state = State::WaitForPage;
    m_current = m_entryAddress + QLatin1Char('?') + m_pendingPages.takeFirst();
    m_browser.navigate(m_current);
    m_lastNavigation = m_clock.now();
}

void HelpNavigator::pageLoaded()
{
    if (m_pendingPages.isEmpty())
        m_state = State::Ready;
    else
        navigateNext();
}

bool HelpNavigator::isCurrentNavigation(const QString& address) const
{
    return withoutAnchor(address).compare(withoutAnchor(m_current), Qt::CaseInsensitive) == 0;
}

// The browser reports every document it completes: the frames' first, then
// the top document. The entry page is loaded once its default topic (or, if
// that never comes, the entry page itself) is complete; a requested page once
// its top document is. Whatever completes late from an earlier navigation
// does not count for the one under way.
void HelpNavigator::documentComplete(const QString& address, bool topDocument)
{
    try {
        if (topDocument)
            m_browser.hideTopScrollBars();
        switch (m_state) {
        case State::WaitForHelpFile:
            if (address == QLatin1String("about:blank"))
                return;
            if (topDocument) {
                if (isCurrentNavigation(address))
                    pageLoaded();
                return;
            }
            if (address.contains(m_entryAddress, Qt::CaseInsensitive)
                || !address.contains(m_defaultTopic, Qt::CaseInsensitive))
                return;
            pageLoaded();
            return;
        case State::WaitForPage:
            if (topDocument && isCurrentNavigation(address))
                pageLoaded();
            return;
        case State::NotInitialized:
        case State::Ready:
            return;
        }
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("brsDynHelp_DocumentComplete"), Error::fromException(e));
    }
}

void HelpNavigator::navigateError(const QString& address)
{
    reportError(QStringLiteral("brsDynHelp_NavigateError ") + address);
}

void HelpNavigator::scriptError(const QString& text) { reportError(QStringLiteral("brsDynHelp_ScriptError ") + text); }

bool HelpNavigator::isBusy() const
{
    if (m_state == State::Ready || !m_lastNavigation.isValid())
        return false;
    return m_lastNavigation.secsTo(m_clock.now()) < kBusySeconds;
}

bool HelpNavigator::end(const QString& windowName)
{
    if (isBusy()) {
        reportError(QStringLiteral("Can't unload ") + windowName + QStringLiteral(", pclsHelp still busy !"));
        return false;
    }
    if (m_ended)
        return true;
    m_ended = true;
    m_browser.quit();
    if (m_savedLockdown != 0) {
        m_browser.writeLockdown(m_savedLockdown);
        logMain(QStringLiteral("Local scripts disabled again"));
    }
    return true;
}
