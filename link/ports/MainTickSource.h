#pragma once

#include <QString>
#include <QtGlobal>

// The main timer as seen by code that waits for its ticks (the socket port
// waits a few ticks for an accepted connection to settle).
class MainTickSource {
public:
    virtual ~MainTickSource() = default;

    virtual QString timerName() const = 0;  // "tmrMain"
    virtual bool isTimerEnabled() const = 0;
    virtual quint64 tickCount() const = 0;
    virtual bool isShuttingDown() const = 0;
};
