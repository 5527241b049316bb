#pragma once

#include <QHostAddress>
#include <QString>

// Dotted IPv4 text for an address, also when the system hands it over as an
// IPv4-mapped IPv6 address; other addresses in their usual text form.
QString socketAddressText(const QHostAddress& address);
