#pragma once

#include <QObject>
#include <QString>

class Clock;

// The life cycle of one Talu process: start checks, start-up, shutdown.
class Application final : public QObject {
    Q_OBJECT
public:
    explicit Application(Clock& clock, QObject* parent = nullptr);
    ~Application() override;

    // Runs the start checks and the start-up; false when the start ended.
    bool start();
    // Safe to call twice; a second call does nothing.
    void shutdown();

    bool startCompleted() const { return m_startCompleted; }
    int startResult() const { return m_startResult; }

    // Where the program keeps its files, for the start-up report on standard output.
    QStringList locationReport() const;

private:
    int ApplicationStart();

    Clock& m_clock;
    int m_startResult = -1;
    bool m_startCompleted = false;
    bool m_terminating = false;
    bool m_stopped = false;
    QString m_logFolder;
};
