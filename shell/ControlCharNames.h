#pragma once

#include <QString>

// Replaces control and unusual characters by readable names ("<CR>", "<0xE9>"),
// so a log entry never spans more than one line.
QString controlCharNames(const QString& text);
