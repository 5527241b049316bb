#pragma once

#include <QString>
#include <QTemporaryDir>

// A private HOME with XDG folders for one test process, the settings store of
// instance 1 opened in it and logging configured into its data folder. Made
// once by the test main; tests may reset logging and settings through it.
class TestEnvironment {
public:
    TestEnvironment();

    static TestEnvironment& instance();

    QString home() const { return m_dir.path(); }
    QString configHome() const;
    QString dataHome() const;
    QString runtimeDir() const;
    QString logFolder() const;

    // Content of a log file of the test's log folder (empty when missing),
    // after the lines gathered so far have been written.
    QString readLog(const QString& logName) const;

    // Fresh settings file and empty log folder, logging configured again.
    void reset();

private:
    QTemporaryDir m_dir;
};
