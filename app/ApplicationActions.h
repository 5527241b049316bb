#pragma once

#include "actions/ChangeActionRunner.h"
#include "actions/OverdueSupervision.h"
#include "actions/PushNotifier.h"

class Application;
class Clock;

// The actions, the overdue supervision and the push notifications of one
// running program, wired into its start-up, main tick and shutdown. Made
// before Application::start and kept until after its shutdown.
class ApplicationActions {
public:
    ApplicationActions(Application& application, const Clock& clock);
    ~ApplicationActions();
    ApplicationActions(const ApplicationActions&) = delete;
    ApplicationActions& operator=(const ApplicationActions&) = delete;

    ChangeActionRunner& actions() { return m_runner; }
    PushNotifier& notifier() { return m_notifier; }
    OverdueSupervision& supervision() { return m_supervision; }

private:
    void startNotification();
    void terminationNotification();

    Application& m_application;
    ChangeActionRunner m_runner;
    PushNotifier m_notifier;
    OverdueSupervision m_supervision;
    bool m_pushReady = false;
};
