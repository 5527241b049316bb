#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Marks this process as Talu instance n (1 to 3), one lock file per number in
// the runtime folder, so other starts can tell which numbers are taken. A
// lock left behind by a process that died is taken over.
class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lowest free number and returns it; 0 when all three are taken.
    int acquireFreeNumber();
    void release();
    int number() const { return m_number; }

    static QString lockFilePath(int number);

private:
    std::unique_ptr<QLockFile> m_lock;
    int m_number = 0;
};
