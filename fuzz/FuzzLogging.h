#pragma once

#include "shell/Log.h"

#include <QDir>

// Logs of the code under test go to a folder of their own (no message
// boxes), and no log is named: nothing piles up on disk.
inline void quietFuzzLogging()
{
    LogConfig config;
    config.logFolder = QDir::tempPath() + QStringLiteral("/talu-fuzz-logs");
    // An existing folder: a missing one would report every line as a file error.
    QDir().mkpath(config.logFolder);
    configureLogging(config);
}
