/*
 * Moves the network settings between the settings store and a NetworkSettings value, and checks
 * port and phrase texts. Load and storedValues use the same sections and keys, so a change to one
 * needs the same change in the other. The phrase passes through SecretBox in both directions. The
 * aesPhraseReadable flag set by Load later decides whether Save may write an empty phrase.
 */
#include "link/NetworkSettings.h"

#include "link/LinkCipherSetup.h"
#include "platform/SecretBox.h"
#include "shell/ErrorReport.h"
#include "shell/Settings.h"

namespace {
const QString kNetwork = QStringLiteral("Network");
const QString kMirror = QStringLiteral("MirrorServer");
const QString kAesPhrase = QStringLiteral("AesPhrase");
}  // namespace

NetworkSettings NetworkSettings::Load(int instanceNumber)
{
    NetworkSettings settings;
    settings.localIPAddress = GetSettingString(kNetwork, QStringLiteral("LocalIPAddress"), QString());
    settings.publicIPAddress = GetSettingString(kNetwork, QStringLiteral("PublicIPAddress"), QString());
    // The instance number keeps the default ports of several instances apart: instance 2 gets
    // 50002, 51002, 52002 and 55002.
    settings.port = GetSettingHex(kNetwork, QStringLiteral("Port"), 50000 + instanceNumber);
    settings.answerPort = GetSettingHex(kNetwork, QStringLiteral("AnswerPort"), 51000 + instanceNumber);
    settings.callBackPort = GetSettingHex(kNetwork, QStringLiteral("CallBackPort"), 52000 + instanceNumber);
    settings.mirrorUse = GetSettingBool(kMirror, QStringLiteral("Use"), false);
    settings.mirrorLocalPort = GetSettingHex(kMirror, QStringLiteral("LocalPort"), 55000 + instanceNumber);
    settings.mirrorRemoteIPAds = GetSettingString(kMirror, QStringLiteral("RemoteIPAds"), QString());
    settings.mirrorRemotePort = GetSettingHex(kMirror, QStringLiteral("RemotePort"), 55000 + instanceNumber);

    const QString stored = GetSettingString(kNetwork, kAesPhrase, QString::fromLatin1(DefaultAesPhrase));
    settings.aesPhrase = SecretBox(SecretBox::defaultKeyFile()).unprotect(stored, &settings.aesPhraseReadable);
    // An unreadable phrase is reported but does not stop the load; the other settings are returned
    // as read.
    if (!settings.aesPhraseReadable) {
        RaiseError(0, QStringLiteral("the stored key phrase can't be unprotected with this user's key"),
                   QStringLiteral("SecretBox"));
        ReportError(QStringLiteral("Can't read the key phrase") + ErrorSuffix(QStringLiteral(": ")));
    }
    return settings;
}

QList<StoredSetting> NetworkSettings::storedValues() const
{
    // An empty phrase is not protected and stays empty. Save can therefore take an empty text
    // beside a non-empty aesPhrase as a failed protection.
    QString phrase;
    if (!aesPhrase.isEmpty())
        phrase = SecretBox(SecretBox::defaultKeyFile()).protect(aesPhrase);
    // The phrase must stay the last entry, because Save looks for it with constLast().
    return {
        {kNetwork, QStringLiteral("LocalIPAddress"), localIPAddress},
        {kNetwork, QStringLiteral("PublicIPAddress"), publicIPAddress},
        {kNetwork, QStringLiteral("Port"), SettingText::fromHex(port)},
        {kNetwork, QStringLiteral("AnswerPort"), SettingText::fromHex(answerPort)},
        {kNetwork, QStringLiteral("CallBackPort"), SettingText::fromHex(callBackPort)},
        {kMirror, QStringLiteral("LocalPort"), SettingText::fromHex(mirrorLocalPort)},
        {kMirror, QStringLiteral("RemoteIPAds"), mirrorRemoteIPAds},
        {kMirror, QStringLiteral("RemotePort"), SettingText::fromHex(mirrorRemotePort)},
        {kMirror, QStringLiteral("Use"), SettingText::fromBool(mirrorUse)},
        {kNetwork, kAesPhrase, phrase},
    };
}

bool NetworkSettings::Save() const
{
    // The values are built and checked before the first write, so a failed protection leaves the
    // store as it was.
    const QList<StoredSetting> values = storedValues();
    if (!aesPhrase.isEmpty() && values.constLast().text.isEmpty()) {
        // Saving the empty text would put the built-in phrase in its place.
        RaiseError(0, QStringLiteral("the key phrase can't be protected (key file)"), QStringLiteral("SecretBox"));
        ReportError(QStringLiteral("Can't save the network settings") + ErrorSuffix(QStringLiteral(": ")));
        return false;
    }
    for (const StoredSetting& value : values) {
        // A newly entered phrase is not empty and is written even when the old one was unreadable.
        // An empty phrase is written only if the stored one could be read.
        if (value.key == kAesPhrase && value.text.isEmpty() && !aesPhraseReadable)
            continue;  // keep the phrase this user can no longer open rather than lose it
        SaveSettingString(value.section, value.key, value.text);
    }
    return true;
}

bool ParsePortText(const QString& text, qint32* port)
{
    const QString digits = text.trimmed();
    // At most five digits keep toInt from overflowing. Leading zeros count: "00080" gives 80,
    // "000080" is refused.
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    // Only the ASCII digits pass, so "+80" and "8 0" are refused.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int value = digits.toInt();
    // Every refusal leaves the caller's port unchanged.
    if (value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

bool IsLinkPhrase(const QString& phrase)
{
    if (phrase.size() > MaxAesPhraseLength)
        return false;
    for (const QChar c : phrase) {
        // "ü" (0xFC) passes, "€" (0x20AC) does not. An empty phrase never enters the loop and is
        // accepted.
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}
