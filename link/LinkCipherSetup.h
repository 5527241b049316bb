#pragma once

#include <QByteArray>

class LinkCipher;

inline constexpr const char* DefaultAesPhrase = "*Cold maple sings on 9753186420*";

// key of `length` bytes from the phrase (bytes of the link's single-byte code
// page): the bytes 0..length-1 overwritten by the phrase, then every group of
// four replaced by its seeded CRC-32, chained through the seed.
QByteArray deriveLinkKey(const QByteArray& phrase, int length);

// Reads "Network"/"LinkSeed" and "Network"/"AesPhrase" (protected or clear
// text) and gives the cipher the derived key: mechanism 7, key, key size 32,
// mode 1. The phrase is never logged.
void initLinkCipher(LinkCipher& cipher);
