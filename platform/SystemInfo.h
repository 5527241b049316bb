#pragma once

#include <QString>

// The computer's name; "Unknown computer" when the system has none.
QString computerName();

// Distribution, " 64 Bit" on a 64-bit system, and the kernel version, for
// example "Debian GNU/Linux 12 (bookworm) 64 Bit (Version 6.1.0-18-amd64)".
QString oSDescription();
