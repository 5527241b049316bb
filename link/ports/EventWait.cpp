#include "link/ports/EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void sleepPumping(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms < 0 ? 0 : ms);
    loop.exec();
}

void pumpPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
