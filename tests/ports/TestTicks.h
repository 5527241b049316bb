/*
 * Provides a tick source that starts counting 55 ms timeouts on construction. The count moves only
 * while Qt events are processed, and stop() freezes it at its last value, which lets tests imitate
 * a disabled main timer.
 */
#pragma once

#include "link/ports/MainTickSource.h"

#include <QTimer>

// A main timer for tests: ticks every 55 ms while started.
class TestTicks final : public MainTickSource {
public:
    TestTicks()
    {
        m_timer.setInterval(55);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start();
    }
    QString timerName() const override { return QStringLiteral("tmrMain"); }
    bool isTimerEnabled() const override { return m_timer.isActive(); }
    quint64 tickCount() const override { return m_ticks; }
    bool isShuttingDown() const override { return false; }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    quint64 m_ticks = 0;
};
