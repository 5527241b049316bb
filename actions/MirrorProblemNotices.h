#pragma once

#include <QString>

class PushNotifier;

// Push messages about the mirror link. The mirror link calls these at its
// three events; the problem flag keeps a run of socket errors to one message
// and makes the next connect report the link as re-established.
class MirrorProblemNotices {
public:
    explicit MirrorProblemNotices(PushNotifier& notifier) : m_notifier(notifier) {}

    // The link was closed while the program is not terminating.
    void mirrorDisconnected();
    // A socket error on the mirror port, with the socket's error text.
    void mirrorSocketError(const QString& errorText);
    void mirrorConnected();

    bool problemNotified() const { return m_problemNotified; }

private:
    PushNotifier& m_notifier;
    bool m_problemNotified = false;
};

// "TALU gestartet (PC1 / 192.0.2.7)" and "TALU wird bendet (...)" in the
// current language.
QString ProgramStartText(const QString& computerName, const QString& publicAddress);
QString ProgramTerminationText(const QString& computerName, const QString& publicAddress);
