/*
 * Runs Qt event handling nested inside the caller, so slots can change the caller's state before
 * either function returns.
 */
#include "link/ports/EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void SleepPumping(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms < 0 ? 0 : ms);
    loop.exec();
}

void PumpPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
