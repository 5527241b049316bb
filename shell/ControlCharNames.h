#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Replaces control and unusual characters by readable names ("<CR>", "<0xE9>"),
// so a log entry never spans more than one line.
QString controlCharNames(const QString& text);

// The same text as controlCharNames(text).toUtf8(), appended to out without
// a text of its own in between: the log's lines are built this way.
void appendControlCharNamesUtf8(QByteArray& out, QStringView text);
