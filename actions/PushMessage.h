#pragma once

#include <QByteArray>
#include <QString>

// The form body of one push message, fields in this order: token, priority,
// user, device (only when not empty), title, message. Title and message go
// through the text encoder (percent-encoding), the message first as
// utf8ByteText; an "&" or "=" inside a value is encoded too, so no text can
// add or cut a field. Token, recipient and device are percent-encoded the
// same way (their usual letters and digits stay as they are).
QByteArray pushMessageBody(const QString& token, const QString& recipient, const QString& title,
                           const QString& message, qint16 priority, const QString& device);

// The text's UTF-8 bytes, one character per byte (code 0 to 255).
QString utf8ByteText(const QString& text);

// The push service's message endpoint under "PushOver"/"ApiUrl".
QString pushMessageUrl();
