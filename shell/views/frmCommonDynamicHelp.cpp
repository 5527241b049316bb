/*
 * Builds the help window and connects its browser with the help logic, each of which refers to the
 * other. The browser is created first because the logic takes a reference to it, and events are
 * connected before Init so that its page loads are reported.
 */
#include "shell/views/frmCommonDynamicHelp.h"

#include "shell/help/clsCommonDynamicHelp.h"
#include "shell/views/WebEngineHelpBrowser.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {
const QString kWindowName = QStringLiteral("frmCommonDynamicHelp");
}

frmCommonDynamicHelp::frmCommonDynamicHelp(const Clock& clock, const QString& entryPage, const QString& defaultTopic)
{
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("TALU Hilfesystem"));
    resize(667, 667);  // 10000 x 10000 twips

    // The browser covers the window and follows its size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new WebEngineHelpBrowser(this);
    layout->addWidget(m_browser);

    m_help = std::make_unique<clsCommonDynamicHelp>(*m_browser, clock);
    m_browser->setEvents(m_help.get());
    m_help->Init(entryPage, defaultTopic);
}

frmCommonDynamicHelp::~frmCommonDynamicHelp()
{
    // m_help is destroyed before QWidget deletes the child browser, which must not keep a pointer
    // to it.
    if (m_browser != nullptr)
        m_browser->setEvents(nullptr);
}

bool frmCommonDynamicHelp::EndHelp()
{
    if (m_ended)
        return true;
    // A refusal changes nothing, so the call can be repeated later.
    if (!m_help->End(kWindowName))
        return false;
    // Set before close(), so that closeEvent accepts instead of hiding the window.
    m_ended = true;
    m_browser->setEvents(nullptr);
    delete m_browser;
    m_browser = nullptr;
    close();
    return true;
}

void frmCommonDynamicHelp::closeEvent(QCloseEvent* event)
{
    if (m_ended) {
        event->accept();
        return;
    }
    // The user's close keeps the window and its page for the next request.
    event->ignore();
    hide();
}
