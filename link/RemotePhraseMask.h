#pragma once

#include <QString>
#include <QStringView>

// A device's remote phrase travels in its reports and in the answers to
// device queries; the link logs show those messages but never the phrase.
enum class LinkDirection { Received, Sent };

// Appends the message as a log line shows it: in a report (received, no
// query) the remote phrase field, in a device-info answer (sent, ten fields)
// its phrase field, replaced by "***" when not empty. Other messages are
// appended as they are.
void appendWithRemotePhraseMasked(QString& line, QStringView message, LinkDirection direction);

// The log line: the head, then the message so masked; one allocation.
QString logLineWithRemotePhraseMasked(QStringView head, QStringView message, LinkDirection direction);
