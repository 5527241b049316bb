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

NetworkSettings NetworkSettings::load(int instanceNumber)
{
    NetworkSettings settings;
    settings.localIPAddress = getSettingString(kNetwork, QStringLiteral("LocalIPAddress"), QString());
    settings.publicIPAddress = getSettingString(kNetwork, QStringLiteral("PublicIPAddress"), QString());
    settings.port = getSettingHex(kNetwork, QStringLiteral("Port"), 50000 + instanceNumber);
    settings.answerPort = getSettingHex(kNetwork, QStringLiteral("AnswerPort"), 51000 + instanceNumber);
    settings.callBackPort = getSettingHex(kNetwork, QStringLiteral("CallBackPort"), 52000 + instanceNumber);
    settings.mirrorUse = getSettingBool(kMirror, QStringLiteral("Use"), false);
    settings.mirrorLocalPort = getSettingHex(kMirror, QStringLiteral("LocalPort"), 55000 + instanceNumber);
    settings.mirrorRemoteAddress = getSettingString(kMirror, QStringLiteral("RemoteIPAds"), QString());
    settings.mirrorRemotePort = getSettingHex(kMirror, QStringLiteral("RemotePort"), 55000 + instanceNumber);

    const QString stored = getSettingString(kNetwork, kAesPhrase, QString::fromLatin1(DefaultAesPhrase));
    settings.aesPhrase = SecretBox(SecretBox::defaultKeyFile()).unprotect(stored, &settings.aesPhraseReadable);
    if (!settings.aesPhraseReadable) {
        raisePendingError(0, QStringLiteral("the stored key phrase can't be unprotected with this user's key"),
                   QStringLiteral("SecretBox"));
        reportError(QStringLiteral("Can't read the key phrase") + errorSuffix(QStringLiteral(": ")));
    }
    return settings;
}

QList<StoredSetting> NetworkSettings::storedValues() const
{
    QString phrase;
    if (!aesPhrase.isEmpty())
        phrase = SecretBox(SecretBox::defaultKeyFile()).protect(aesPhrase);
    return {
        {kNetwork, QStringLiteral("LocalIPAddress"), localIPAddress},
        {kNetwork, QStringLiteral("PublicIPAddress"), publicIPAddress},
        {kNetwork, QStringLiteral("Port"), SettingText::fromHex(port)},
        {kNetwork, QStringLiteral("AnswerPort"), SettingText::fromHex(answerPort)},
        {kNetwork, QStringLiteral("CallBackPort"), SettingText::fromHex(callBackPort)},
        {kMirror, QStringLiteral("LocalPort"), SettingText::fromHex(mirrorLocalPort)},
        {kMirror, QStringLiteral("RemoteIPAds"), mirrorRemoteAddress},
        {kMirror, QStringLiteral("RemotePort"), SettingText::fromHex(mirrorRemotePort)},
        {kMirror, QStringLiteral("Use"), SettingText::fromBool(mirrorUse)},
        {kNetwork, kAesPhrase, phrase},
    };
}

bool NetworkSettings::save() const
{
    const QList<StoredSetting> values = storedValues();
    if (!aesPhrase.isEmpty() && values.constLast().text.isEmpty()) {
        // Saving the empty text would put the built-in phrase in its place.
        raisePendingError(0, QStringLiteral("the key phrase can't be protected (key file)"), QStringLiteral("SecretBox"));
        reportError(QStringLiteral("Can't save the network settings") + errorSuffix(QStringLiteral(": ")));
        return false;
    }
    for (const StoredSetting& value : values) {
        if (value.key == kAesPhrase && value.text.isEmpty() && !aesPhraseReadable)
            continue;  // keep the phrase this user can no longer open rather than lose it
        saveSettingString(value.section, value.key, value.text);
    }
    return true;
}

bool isLinkPhrase(const QString& phrase)
{
    if (phrase.size() > MaxAesPhraseLength)
        return false;
    for (const QChar c : phrase) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}
