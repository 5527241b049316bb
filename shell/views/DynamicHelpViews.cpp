/*
 * Owns the single help window and passes requests on to its clsCommonDynamicHelp. The window is
 * built at the first request, reused afterwards and dropped by EndHelp, after which the next
 * request builds a new one. ShowContextHelpOf derives a help request from the object names of a
 * window and its focused control.
 */
#include "shell/views/DynamicHelpViews.h"

#include "shell/help/clsCommonDynamicHelp.h"
#include "shell/views/UnpackWindow.h"
#include "shell/views/frmCommonDynamicHelp.h"

#include <QApplication>
#include <QMainWindow>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <unistd.h>

DynamicHelpViews::DynamicHelpViews(const Clock& clock) : m_clock(clock) {}

DynamicHelpViews::~DynamicHelpViews() = default;

void DynamicHelpViews::ShowDynamicHelp(const QString& page, const QString& anchor)
{
    if (!m_window) {
        // The engine's sandbox refuses to run for root; the help shows only
        // local pages of the help folder.
        if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // Comes before the window, which gets the entry page's address in its constructor.
        EnsureHelpPresent();
        m_window = std::make_unique<frmCommonDynamicHelp>(m_clock, HelpEntryPage(), DefaultHelpTopic);
    } else if (m_window->help().entryPage() != HelpEntryPage()) {
        // The language changed: its own help folder from now on.
        m_window->help().Init(HelpEntryPage(), DefaultHelpTopic);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Navigates at once only if the help is Ready; otherwise the page waits in the queue until the
    // entry page or an earlier request has loaded.
    m_window->help().ShowPage(page, anchor);
}

bool DynamicHelpViews::EndHelp()
{
    if (!m_window)
        return true;
    // A refusal keeps the window alive, so the caller can try again later.
    if (!m_window->EndHelp())
        return false;
    m_window.reset();
    return true;
}

std::unique_ptr<UnpackProgress> DynamicHelpViews::ShowUnpackWindow(const QString& caption)
{
    return std::make_unique<UnpackWindow>(caption);
}

QString DynamicHelpViews::browserEngineVersion() const { return QString::fromLatin1(qWebEngineVersion()); }

void ShowContextHelpOf(QWidget* window)
{
    if (window == nullptr)
        return;
    QString control;
    const QWidget* focus = QApplication::focusWidget();
    const auto* mainWindow = qobject_cast<const QMainWindow*>(window);
    // In a main window the controls sit on the central widget, so that parent counts as well. A
    // control nested deeper, for instance in a group box, leaves the name empty.
    if (focus != nullptr
        && (focus->parentWidget() == window || (mainWindow != nullptr && focus->parentWidget() == mainWindow->centralWidget())))
        control = focus->objectName();
    ShowContextHelp(window->objectName(), control);
}
