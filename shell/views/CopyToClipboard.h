#pragma once

#include <QString>

class QClipboard;

// Puts the text on the clipboard and reads it back; on failure a box
// (closing itself after 90 seconds) tells the user. True on success.
bool copyToClipboard(const QString& text, QClipboard* clipboard);
bool copyToClipboard(const QString& text);
