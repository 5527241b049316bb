#pragma once

// Shared by the port benchmarks: an event-loop pump and the report texts
// their simulated devices send.
#include <QCoreApplication>
#include <QString>

inline void pump(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

inline QString serialOf(int device)
{
    return QStringLiteral("%1").arg(device, 8, 10, QLatin1Char('0'));
}

// A report of the device with a sequence number of its own and an optional
// request ("CallBack …", "Answer …") in its last field.
inline QString reportText(int device, int sequence, const QString& request)
{
    return QStringLiteral("%1\t%2\tTX-100\t5.50\tGPRS\t4000\tremote\t5000\t5001\t51\tDevice %3\t+49170%4\t%5")
        .arg(sequence % 100000000, 8, 16, QLatin1Char('0'))
        .arg(serialOf(device))
        .arg(sequence)
        .arg(device)
        .arg(request);
}
