#include "link/LinkCipherSetup.h"

#include "link/LinkCrc32.h"
#include "link/clsCommonEncryption.h"
#include "platform/SecretBox.h"
#include "shell/ErrorReport.h"
#include "shell/Settings.h"

#include <exception>

QByteArray DeriveLinkKey(const QByteArray& phrase, int length)
{
    if (length <= 0)
        return {};
    QByteArray key(length, '\0');
    for (int i = 0; i < length; ++i)
        key[i] = static_cast<char>(i & 0xFF);
    const qsizetype used = qMin<qsizetype>(phrase.size(), length);
    for (qsizetype i = 0; i < used; ++i)
        key[i] = phrase[i];

    const quint32 seed = LinkSeed();
    quint32 start = seed;
    for (int group = 0; group < length / 4; ++group) {
        const int at = group * 4;
        const quint32 crc = LinkCrc32(QByteArrayView(key.constData() + at, 4), start);
        for (int b = 0; b < 4; ++b)
            key[at + b] = static_cast<char>((crc >> (8 * b)) & 0xFF);
        start = crc ^ seed;
    }
    return key;
}

void InitLinkCipher(clsCommonEncryption& cipher)
{
    try {
        LoadLinkSeed();
        const QString stored = GetSettingString(QStringLiteral("Network"), QStringLiteral("AesPhrase"),
                                                QString::fromLatin1(DefaultAesPhrase));
        bool opened = true;
        const QString phrase = SecretBox(SecretBox::defaultKeyFile()).unprotect(stored, &opened);
        if (!opened) {
            // Keep the key in use: a guessed phrase would only look like a working link.
            if (CurrentError().source.isEmpty())
                RaiseError(0, QStringLiteral("the stored key phrase can't be unprotected"), QStringLiteral("SecretBox"));
            ReportError(QStringLiteral("Can't InitLinkCipher") + ErrorSuffix(QStringLiteral(": ")));
            return;
        }
        const QByteArray key = DeriveLinkKey(phrase.toLatin1(), 32);
        cipher.SetMechanism(clsCommonEncryption::MechanismAes);
        cipher.Key(key);
        cipher.SetKeySize(32);
        cipher.SetMode(1);
    } catch (const std::exception& e) {
        RaiseException(e);
        ReportError(QStringLiteral("Can't InitLinkCipher") + ErrorSuffix(QStringLiteral(": ")));
    }
}
