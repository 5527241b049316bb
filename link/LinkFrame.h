#pragma once

#include "link/LinkPort.h"

#include <QByteArray>
#include <QByteArrayView>

// The link frame before encryption: message, " $", eight uppercase hex digits
// of LinkCrc32(message, seed), NUL, then 0..15 random bytes up to a multiple
// of 16. Pure functions over bytes; the pipeline adds cipher, logs and dispatch.

QByteArray BuildLinkFrame(QByteArrayView message, quint32 seed);

struct LinkFrameCheck {
    enum class Status { Ok, ChecksumMissing, ChecksumWrong };
    Status status = Status::ChecksumMissing;
    QByteArray message;   // text before the first " $"
    QByteArray received;  // up to 8 characters after " $"
    QByteArray expected;  // ConvertLongToHex of the computed checksum, width 8
};

// Splits a decrypted frame at its first " $" and compares the checksum
// (exactly, case-sensitive).
LinkFrameCheck CheckLinkFrame(QByteArrayView plain, quint32 seed);

// TAB at position 2 (Mirror) or at positions 9 and 18 (every other kind).
bool HasLinkDelimiters(LinkPortKind kind, QByteArrayView text);

// Mirror only: counts consecutive ENQ messages in `counter` and is true from
// the second on; any other message resets the counter. Thins out trace lines.
bool IsRepeatedEnq(const LinkPort& port, QByteArrayView text, int& counter);
