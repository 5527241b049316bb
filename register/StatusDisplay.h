#pragma once

#include <QString>

// Where the last applied report is shown: the status bar (and the tray
// balloon while the window is minimized).
class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;
    // The full text, "Letztes Update: ..." or "Last Update: ...".
    virtual void showLastUpdate(const QString& text) = 0;
};
