#include "shell/views/HelpWindow.h"

#include "shell/help/HelpNavigator.h"
#include "shell/views/WebEngineHelpBrowser.h"
#include "shell/views/WindowPlacement.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {
const QString kWindowName = QStringLiteral("frmCommonDynamicHelp");
const QString kPlacementKey = QStringLiteral("DynamicHelp");
}

HelpWindow::HelpWindow(const Clock& clock, const QString& entryPage, const QString& defaultTopic)
{
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("TALU Hilfesystem"));
    restoreWindowPlacement(this, kPlacementKey, true, QString(), 10000, 10000);

    // The browser covers the window and follows its size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new WebEngineHelpBrowser(this);
    layout->addWidget(m_browser);

    m_help = std::make_unique<HelpNavigator>(*m_browser, clock);
    m_browser->setEvents(m_help.get());
    m_help->init(entryPage, defaultTopic);
}

HelpWindow::~HelpWindow()
{
    if (m_browser != nullptr)
        m_browser->setEvents(nullptr);
}

bool HelpWindow::endHelp()
{
    if (m_ended)
        return true;
    if (!m_help->end(kWindowName))
        return false;
    m_ended = true;
    m_browser->setEvents(nullptr);
    delete m_browser;
    m_browser = nullptr;
    saveWindowPlacement(this, kPlacementKey);
    close();
    return true;
}

void HelpWindow::closeEvent(QCloseEvent* event)
{
    if (m_ended) {
        event->accept();
        return;
    }
    // The user's close keeps the window and its page for the next request.
    event->ignore();
    hide();
}
