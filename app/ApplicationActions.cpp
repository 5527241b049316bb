#include "app/ApplicationActions.h"

#include "actions/ProgramNotices.h"
#include "app/Application.h"
#include "link/NetworkSettings.h"
#include "register/DeviceTable.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"

ApplicationActions::ApplicationActions(Application& application, const Clock& clock)
    : m_application(application),
      m_runner(application.table()),
      m_supervision(application.table(), clock, m_notifier)
{
    m_notifier.setCaptionSource([&application] {
        return readSetting(ShellKeys::Caption, application.startValues().captionText);
    });
    application.setChangeActions(&m_runner);
    application.table().setOverdueCheck(&m_supervision);

    ApplicationHooks& hooks = application.hooks();
    hooks.loadActions = [this] { m_runner.loadSettings(); };
    hooks.initPushOver = [this] {
        m_notifier.initPushOver(QString());
        m_notifier.loadSettings();
        m_supervision.setSupervisionMinutes(m_application.supervisionMinutes());
        m_pushReady = true;
    };
    hooks.startNotification = [this] { startNotification(); };
    hooks.overdueSupervision = [this] {
        m_supervision.setSupervisionMinutes(m_application.supervisionMinutes());
        m_supervision.scanOverdueDevices();
    };
    hooks.afterReportBatch = [this] { m_runner.runPendingActions(); };
    hooks.terminationNotification = [this] { terminationNotification(); };
    // The mirror link's problem and recovery messages.
    hooks.notify = [this](const QString& message, int priority) {
        m_notifier.notify(message, static_cast<qint16>(priority));
    };
}

// Everything registered in the constructor points into this object, so each hook and both pointers
// are cleared before the members go.
ApplicationActions::~ApplicationActions()
{
    ApplicationHooks& hooks = m_application.hooks();
    hooks.loadActions = nullptr;
    hooks.initPushOver = nullptr;
    hooks.startNotification = nullptr;
    hooks.overdueSupervision = nullptr;
    hooks.afterReportBatch = nullptr;
    hooks.terminationNotification = nullptr;
    hooks.notify = nullptr;
    m_application.table().setOverdueCheck(nullptr);
    m_application.setChangeActions(nullptr);
}

namespace {
QString publicAddress()
{
    return storedPublicAddress();
}
}  // namespace

void ApplicationActions::startNotification()
{
    if (m_notifier.settings().notifyOnStart)
        m_notifier.notify(programStartText(m_application.startValues().computerName, publicAddress()), 0);
}

void ApplicationActions::terminationNotification()
{
    // The export files show the last applied report when the program ends.
    m_runner.finishPendingActions();
    if (!m_pushReady)
        return;
    if (m_notifier.settings().notifyOnTermination)
        m_notifier.notify(programTerminationText(m_application.startValues().computerName, publicAddress()), 0);
    // Sent, or given up within the request's limit, before the program ends.
    m_notifier.finishPending(m_notifier.requestLimitMs() + 1000);
}
