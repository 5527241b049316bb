/*
 * Turns the configured key phrase into the link's AES key and installs it in the cipher. The seed
 * is loaded first because deriveLinkKey reads it through linkSeed. If the phrase can't be
 * unprotected, or an exception comes before the cipher is touched, the failure is reported and the
 * cipher keeps its previous key.
 */
#include "link/LinkCipherSetup.h"

#include "link/LinkCrc32.h"
#include "link/LinkCipher.h"
#include "link/NetworkKeys.h"
#include "platform/SecretBox.h"
#include "shell/ErrorReport.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <cstdio>
#include <exception>

namespace {

// Anyone who knows the built-in phrase can forge reports and move a device's
// address: say so at every start, in the main log and on standard error.
void warnAboutDefaultPhrase()
{
    const QString text = translated(QStringLiteral("Warnung: Der Geräte-Link verwendet den eingebauten Standard-Schlüsselsatz; "
                                           "wer ihn kennt, kann Gerätemeldungen fälschen. Einen eigenen Satz unter "
                                           "Network/AesPhrase eintragen (siehe README)."),
                            QStringLiteral("Warning: the device link uses the built-in default key phrase; anyone who "
                                           "knows it can forge device reports. Set a phrase of your own in "
                                           "Network/AesPhrase (see README)."));
    logMain(text);
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

}  // namespace

QByteArray deriveLinkKey(const QByteArray& phrase, int length)
{
    if (length <= 0)
        return {};
    QByteArray key(length, '\0');
    for (int i = 0; i < length; ++i)
        key[i] = static_cast<char>(i & 0xFF);
    // A longer phrase is cut, a shorter one leaves the counting bytes behind it: five characters
    // at length 8 keep 5, 6 and 7 at the end.
    const qsizetype used = qMin<qsizetype>(phrase.size(), length);
    for (qsizetype i = 0; i < used; ++i)
        key[i] = phrase[i];

    const quint32 seed = linkSeed();
    quint32 start = seed;
    for (int group = 0; group < length / 4; ++group) {
        const int at = group * 4;
        // Reads the group before the loop below overwrites it, low byte first: 0x11223344 is
        // stored as 44 33 22 11. Length 32 makes eight groups; bytes beyond the last full group
        // stay as filled above.
        const quint32 crc = linkCrc32(QByteArrayView(key.constData() + at, 4), start);
        for (int b = 0; b < 4; ++b)
            key[at + b] = static_cast<char>((crc >> (8 * b)) & 0xFF);
        // Each later group starts from the previous CRC, so a changed byte also affects the groups
        // after it.
        start = crc ^ seed;
    }
    return key;
}

void initLinkCipher(LinkCipher& cipher)
{
    try {
        loadLinkSeed();
        const QString stored = readSetting(NetworkKeys::AesPhrase, QString::fromLatin1(DefaultAesPhrase));
        bool opened = true;
        const QString phrase = SecretBox(SecretBox::defaultKeyFile()).unprotect(stored, &opened);
        if (!opened) {
            // Keep the key in use: a guessed phrase would only look like a working link.
            reportFailure(QStringLiteral("Can't InitLinkCipher"),
                          Error{0, QStringLiteral("the stored key phrase can't be unprotected"), QStringLiteral("SecretBox")});
            return;
        }
        // Compared after unprotecting, so the default phrase is noticed in its protected form too.
        if (phrase == QLatin1String(DefaultAesPhrase))
            warnAboutDefaultPhrase();
        const QByteArray key = deriveLinkKey(phrase.toLatin1(), 32);
        cipher.setMechanism(LinkCipher::MechanismAes);
        // key also sets mode 2, so setMode has to come after it. The size may follow the key
        // because the engine builds its schedule only at the next use.
        cipher.key(key);
        cipher.setKeySize(32);
        cipher.setMode(1);
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Can't InitLinkCipher"), Error::fromException(e));
    }
}
