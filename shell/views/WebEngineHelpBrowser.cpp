/*
 * Shows local help pages in a web view and passes completed documents, failed loads and script
 * errors on to m_events. HelpPage sends navigation requests to allows, which keeps local files
 * within the folder of the last navigate call and hands clicked web and mail links to the desktop.
 * Loads run one after another: a navigate during a load is parked in m_deferred until loadFinished
 * or the timer starts it.
 */
#include "shell/views/WebEngineHelpBrowser.h"

#include "shell/help/HelpNavigator.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {
// Frames report their completed documents through the console: Qt WebEngine
// signals only the top document's load.
const QString kFrameComplete = QStringLiteral("talu-frame-complete ");
// The text must begin with kFrameComplete, or HelpPage would not recognise the message. The top
// document is left out because loadFinished reports it.
const QString kFrameScript = QStringLiteral(
    "if (window !== window.top) console.info('talu-frame-complete ' + location.href);");
// A load that never reports its end does not hold the next one for longer.
constexpr int kDeferLimitMs = 5000;
}  // namespace

// Connects the page's virtual hooks, which are not signals, to the browser.
class HelpPage final : public QWebEnginePage {
public:
    HelpPage(QWebEngineProfile* profile, WebEngineHelpBrowser& browser) : QWebEnginePage(profile, &browser), m_browser(browser) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override
    {
        if (message.startsWith(kFrameComplete))
            m_browser.frameComplete(message.mid(kFrameComplete.size()));
        else if (level == ErrorMessageLevel)
            m_browser.scriptError(message + QStringLiteral(" (") + WebEngineHelpBrowser::addressOf(QUrl(source))
                                  + QLatin1Char(':') + QString::number(line) + QLatin1Char(')'));
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        Q_UNUSED(isMainFrame);
        return m_browser.allows(url, type == NavigationTypeLinkClicked);
    }

private:
    WebEngineHelpBrowser& m_browser;
};

WebEngineHelpBrowser::WebEngineHelpBrowser(QWidget* parent) : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("brsDynHelp"));
    m_profile = new QWebEngineProfile(this);  // off the record: the help keeps nothing
    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    QWebEngineScript script;
    script.setName(QStringLiteral("frame-complete"));
    script.setSourceCode(kFrameScript);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(true);
    script.setWorldId(QWebEngineScript::MainWorld);
    m_profile->scripts()->insert(script);

    setPage(new HelpPage(m_profile, *this));
    connect(this, &QWebEngineView::loadStarted, this, [this] { m_loading = true; });
    // A failed load reports navigateError and then documentComplete as well, so a listener waiting
    // for the end gets it either way. The true marks the top document; frameComplete passes false.
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loading = false;
        // A page that could not be loaded leaves no address of its own.
        const QString address = addressOf(url().isEmpty() ? m_requested : url());
        if (m_events != nullptr) {
            if (!ok)
                m_events->navigateError(address);
            m_events->documentComplete(address, true);
        }
        loadDeferred();
    });
    m_deferTimer.setSingleShot(true);
    m_deferTimer.setInterval(kDeferLimitMs);
    connect(&m_deferTimer, &QTimer::timeout, this, &WebEngineHelpBrowser::loadDeferred);
}

// Qt wants a profile to outlive its pages. Left to the child cleanup, the profile would go first,
// as it was created first.
WebEngineHelpBrowser::~WebEngineHelpBrowser()
{
    // The page goes before its profile.
    delete page();
}

QString WebEngineHelpBrowser::addressOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return url.toString();
    QString address = url.toLocalFile();
    if (url.hasQuery())
        address += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
    if (url.hasFragment())
        address += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
    return address;
}

QUrl WebEngineHelpBrowser::urlOf(const QString& address)
{
    // The query starts at the first "?" of the file name: a folder may hold one.
    const qsizetype nameStart = address.lastIndexOf(QLatin1Char('/')) + 1;
    // For "/a?b/frame.htm?page.htm#top" the name starts at 5 and the question mark is found at 14,
    // giving the file /a?b/frame.htm, the query page.htm and the fragment top. Without a question
    // mark, a "#" remains part of the file name.
    const qsizetype question = address.indexOf(QLatin1Char('?'), nameStart);
    QUrl url = QUrl::fromLocalFile(question < 0 ? address : address.left(question));
    if (question >= 0) {
        const QString rest = address.mid(question + 1);
        const qsizetype hash = rest.indexOf(QLatin1Char('#'));
        // Decoded mode takes a percent sign in a page name literally.
        url.setQuery(hash < 0 ? rest : rest.left(hash), QUrl::DecodedMode);
        if (hash >= 0)
            url.setFragment(rest.mid(hash + 1), QUrl::DecodedMode);
    }
    return url;
}

void WebEngineHelpBrowser::navigate(const QString& address)
{
    const QUrl target = urlOf(address);
    // Set before the load, because allows checks requests against this folder.
    m_folder = QFileInfo(target.toLocalFile()).absolutePath();
    // Stands in as the address when a failed load leaves the view without a URL.
    m_requested = target;
    // A missing page would only show the engine's error inside the frame.
    const QString page = target.query(QUrl::FullyDecoded);
    // The query names a page in the same folder. A missing one is reported, but the frame document
    // is loaded all the same.
    if (!page.isEmpty() && m_events != nullptr && !QFileInfo::exists(m_folder + QLatin1Char('/') + page))
        m_events->navigateError(m_folder + QLatin1Char('/') + page);
    // A load started while another is still under way would swallow the
    // end of the first and report only one: it waits for that end.
    if (m_loading) {
        // A newer target replaces one already waiting and restarts the time limit, so only the
        // last is loaded.
        m_deferred = target;
        m_deferTimer.start();
        return;
    }
    // Set here already, since loadStarted may come later and a second navigate in between has to
    // see the load.
    m_loading = true;
    load(target);
}

// Runs at the end of a load or at the time limit, whichever comes first; stopping the timer and
// clearing the target keep it from loading twice.
void WebEngineHelpBrowser::loadDeferred()
{
    m_deferTimer.stop();
    if (m_deferred.isEmpty())
        return;
    const QUrl target = m_deferred;
    m_deferred.clear();
    m_loading = true;
    load(target);
}

void WebEngineHelpBrowser::hideTopScrollBars()
{
    page()->runJavaScript(QStringLiteral("if (document.body) document.body.style.overflow = 'hidden';"));
}

// The waiting target is dropped before stop, as the loadFinished that may follow would otherwise
// start it.
void WebEngineHelpBrowser::quit()
{
    m_deferTimer.stop();
    m_deferred.clear();
    stop();
}

// 1 means scripts are off, which is the state set in the constructor.
int WebEngineHelpBrowser::readLockdown()
{
    return m_profile->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled) ? 0 : 1;
}

// Only 0 turns scripts on; other values turn them off.
void WebEngineHelpBrowser::writeLockdown(int value)
{
    m_profile->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, value == 0);
}

void WebEngineHelpBrowser::frameComplete(const QString& href)
{
    if (m_events != nullptr)
        m_events->documentComplete(addressOf(QUrl(href)), false);
}

void WebEngineHelpBrowser::scriptError(const QString& text)
{
    if (m_events != nullptr)
        m_events->scriptError(text);
}

bool WebEngineHelpBrowser::allows(const QUrl& url, bool linkClicked)
{
    if (url == QUrl(QStringLiteral("about:blank")))
        return true;
    if (url.isLocalFile()) {
        // Resolves links and ".." for the comparison. It is empty when the folder does not exist,
        // and then no local file is allowed.
        const QString folder = QFileInfo(m_folder).canonicalFilePath();
        const QString file = QFileInfo(url.toLocalFile()).absoluteFilePath();
        // A missing file has no canonical path, so its cleaned absolute path is compared instead.
        const QString canonical = QFileInfo(file).exists() ? QFileInfo(file).canonicalFilePath() : QDir::cleanPath(file);
        // The added slash keeps a folder /help from matching /help2/a.htm.
        if (!folder.isEmpty() && canonical.startsWith(folder + QLatin1Char('/')))
            return true;
    } else if (linkClicked && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")
                               || url.scheme() == QLatin1String("mailto"))) {
        // The link opens outside, and returning false leaves the help page in place without an
        // error. The same address requested without a click is refused and reported below.
        QDesktopServices::openUrl(url);
        return false;
    }
    if (m_events != nullptr)
        m_events->navigateError(addressOf(url));
    return false;
}
