/*
 * Claims one of three instance numbers by holding its QLockFile until release or destruction.
 */
#include "platform/InstanceLock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

InstanceLock::InstanceLock() = default;

InstanceLock::~InstanceLock() { release(); }

QString InstanceLock::lockFilePath(int number)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/Kestrova GmbH_TALU %1.lock").arg(number);
}

int InstanceLock::acquireFreeNumber()
{
    // Gives up a number already held; otherwise the object's own lock would count as taken. A
    // repeated call may therefore return a different number.
    release();
    for (int number = 1; number <= 3; ++number) {
        auto lock = std::make_unique<QLockFile>(lockFilePath(number));
        lock->setStaleLockTime(0);  // stale only when its process is gone, never by age
        // With a timeout of 0, a taken number is skipped at once instead of waited for.
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            m_number = number;
            return number;
        }
    }
    return 0;
}

void InstanceLock::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_number = 0;
}
