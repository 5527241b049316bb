#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A home of its own for real talu processes: settings, data and runtime
// folders that no other test run sees.
class TaluHome {
public:
    TaluHome();
    QString path() const { return m_dir.path(); }
    QString dataFolder(int instance = 1) const;
    QString settingsFile(int instance = 1) const;
    QString readLog(const QString& name, int instance = 1) const;
    QProcessEnvironment environment() const;
    // Writes a value into an instance's settings file before it starts.
    void setSetting(int instance, const QString& key, const QString& value) const;
    // Port 0 for the link, answer and call-back ports: talu picks free ones
    // and prints them, so runs never collide.
    void usePickedPorts(int instance = 1) const;
    QString setting(int instance, const QString& key) const;

private:
    QTemporaryDir m_dir;
};

// The real talu binary, headless, in a TaluHome.
class TaluProcess {
public:
    explicit TaluProcess(const TaluHome& home);
    ~TaluProcess();

    // With the window on Qt's offscreen platform instead of headless; the
    // first-run dialogs must have been answered in the settings.
    void useWindow();
    // With the window on a real X display (":N").
    void useDisplay(const QString& display);
    void start();
    // Starts and waits for the start-up report; the UDP port of the device
    // link it printed, or 0 when it did not come up.
    int startOnLinkPort();
    // Waits until talu has printed its start-up report; false when it ended first.
    bool waitUntilRunning(int timeoutMs = 30000);
    // SIGTERM, then waits for the end; returns the exit code (-1 on a crash or time-out).
    int terminate(int timeoutMs = 30000);
    // Waits for an end on its own; returns the exit code (-1 on a crash or time-out).
    int waitForExit(int timeoutMs = 30000);
    // SIGKILL: no shutdown sequence at all. Waits for the end.
    void killHard();
    // Any other signal (SIGSTOP, SIGCONT, ...); returns at once.
    void sendSignal(int signalNumber);

    QString standardOutput();
    QString standardError();

private:
    const TaluHome& m_home;
    QProcess m_process;
    QString m_stdout;
    QString m_stderr;
};

// A port number that is free for UDP and TCP just now.
quint16 freeLinkPort();

// Runs talu-device and returns its standard output.
QString runDeviceTool(const QStringList& arguments, int* exitCode = nullptr);

// Rows in the TALU table of an SQLite database file, read only.
int storedDevices(const QString& file);
// One text per stored row, ordered by the first column: the values of the
// columns, TAB-separated.
QStringList storedRows(const QString& file, const QString& columns);
