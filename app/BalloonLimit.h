#pragma once

#include <QString>

#include <optional>

class Clock;

// One tray balloon a minute at most. Updates within the minute after a
// balloon are held; the next balloon names the latest update and how many
// more came since the last balloon shown.
class BalloonLimit {
public:
    static constexpr qint64 GapMs = 60000;

    explicit BalloonLimit(const Clock& clock) : m_clock(clock) {}

    // An update to show: its balloon text now, or nothing while the minute
    // since the last balloon runs (the update is then held).
    std::optional<QString> offer(const QString& updateText);
    // Asked once a second: the balloon for held updates once their minute
    // is over, naming the latest (given in the current language).
    std::optional<QString> takeDue(const QString& latestText);
    // The user has seen the window: nothing held is owed a balloon.
    void clear() { m_held = 0; }
    int held() const { return m_held; }

private:
    bool gapOver() const;
    QString shown(const QString& text, int more);

    const Clock& m_clock;
    std::optional<qint64> m_lastShownMs;
    int m_held = 0;
};
