#include "shell/views/DynamicHelpViews.h"

#include "shell/help/HelpNavigator.h"
#include "shell/views/UnpackWindow.h"
#include "shell/views/HelpWindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <unistd.h>

DynamicHelpViews::DynamicHelpViews(const Clock& clock) : m_clock(clock) {}

DynamicHelpViews::~DynamicHelpViews() = default;

void DynamicHelpViews::showDynamicHelp(const QString& page, const QString& anchor)
{
    if (!m_window) {
        // The engine's sandbox refuses to run for root; the help shows only
        // local pages of the help folder.
        if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        ensureHelpPresent();
        m_window = std::make_unique<HelpWindow>(m_clock, helpEntryPage(), DefaultHelpTopic);
    } else if (m_window->help().entryPage() != helpEntryPage()) {
        // The language changed: its own help folder from now on.
        m_window->help().init(helpEntryPage(), DefaultHelpTopic);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_window->help().showPage(page, anchor);
}

bool DynamicHelpViews::endHelp()
{
    if (!m_window)
        return true;
    if (!m_window->endHelp())
        return false;
    m_window.reset();
    return true;
}

std::unique_ptr<UnpackProgress> DynamicHelpViews::showUnpackWindow(const QString& caption)
{
    return std::make_unique<UnpackWindow>(caption);
}

QString DynamicHelpViews::browserEngineVersion() const { return QString::fromLatin1(qWebEngineVersion()); }

void showContextHelpOf(QWidget* window)
{
    if (window == nullptr)
        return;
    QString control;
    const QWidget* focus = QApplication::focusWidget();
    const auto* mainWindow = qobject_cast<const QMainWindow*>(window);
    if (focus != nullptr
        && (focus->parentWidget() == window || (mainWindow != nullptr && focus->parentWidget() == mainWindow->centralWidget())))
        control = focus->objectName();
    showContextHelp(window->objectName(), control);
}
