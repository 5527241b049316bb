#include "link/NetworkSettings.h"

#include "link/LinkCipherSetup.h"
#include "link/NetworkKeys.h"
#include "mirror/MirrorKeys.h"
#include "platform/SecretBox.h"
#include "shell/ErrorReport.h"
#include "shell/Settings.h"

namespace {

// A port: the declared default plus the given instance's number.
qint32 readPort(const HexKey& key, int instanceNumber)
{
    return getSettingHex(key.sectionName(), key.keyName(), key.defaultValue + instanceNumber);
}

StoredSetting stored(const TextKey& key, const QString& text) { return {key.sectionName(), key.keyName(), text}; }
StoredSetting stored(const HexKey& key, qint32 value)
{
    return {key.sectionName(), key.keyName(), SettingText::fromHex(value)};
}

}  // namespace

NetworkSettings NetworkSettings::load(int instanceNumber)
{
    NetworkSettings settings;
    // The dialog shows what is stored: no address chosen yet is an empty field.
    settings.localIPAddress = readSetting(NetworkKeys::LocalIPAddress, QString());
    settings.publicIPAddress = readSetting(NetworkKeys::PublicIPAddress);
    settings.port = readPort(NetworkKeys::Port, instanceNumber);
    settings.answerPort = readPort(NetworkKeys::AnswerPort, instanceNumber);
    settings.callBackPort = readPort(NetworkKeys::CallBackPort, instanceNumber);
    settings.mirrorUse = readSetting(MirrorKeys::Use);
    settings.mirrorLocalPort = readPort(MirrorKeys::LocalPort, instanceNumber);
    settings.mirrorRemoteAddress = readSetting(MirrorKeys::RemoteIPAds, QString());
    settings.mirrorRemotePort = readPort(MirrorKeys::RemotePort, instanceNumber);

    const QString stored = readSetting(NetworkKeys::AesPhrase, QString::fromLatin1(DefaultAesPhrase));
    settings.aesPhrase = SecretBox(SecretBox::defaultKeyFile()).unprotect(stored, &settings.aesPhraseReadable);
    if (!settings.aesPhraseReadable) {
        reportFailure(QStringLiteral("Can't read the key phrase"),
                      Error{0, QStringLiteral("the stored key phrase can't be unprotected with this user's key"),
                            QStringLiteral("SecretBox")});
    }
    return settings;
}

NetworkSettings NetworkSettings::loadPorts(int instanceNumber)
{
    NetworkSettings settings;
    settings.localIPAddress = readSetting(NetworkKeys::LocalIPAddress);
    settings.port = readPort(NetworkKeys::Port, instanceNumber);
    settings.answerPort = readPort(NetworkKeys::AnswerPort, instanceNumber);
    settings.callBackPort = readPort(NetworkKeys::CallBackPort, instanceNumber);
    return settings;
}

CaptionEndpoint readCaptionEndpoint(int instanceNumber)
{
    CaptionEndpoint endpoint;
    endpoint.localAddress = readSetting(NetworkKeys::LocalIPAddress);
    endpoint.publicAddress = readSetting(NetworkKeys::PublicIPAddress, endpoint.localAddress);
    endpoint.port = readPort(NetworkKeys::Port, instanceNumber);
    return endpoint;
}

QString storedPublicAddress() { return readSetting(NetworkKeys::PublicIPAddress); }

void savePublicAddress(const QString& address) { writeSetting(NetworkKeys::PublicIPAddress, address); }

QList<StoredSetting> NetworkSettings::storedValues() const
{
    QString phrase;
    if (!aesPhrase.isEmpty())
        phrase = SecretBox(SecretBox::defaultKeyFile()).protect(aesPhrase);
    return {
        stored(NetworkKeys::LocalIPAddress, localIPAddress),
        stored(NetworkKeys::PublicIPAddress, publicIPAddress),
        stored(NetworkKeys::Port, port),
        stored(NetworkKeys::AnswerPort, answerPort),
        stored(NetworkKeys::CallBackPort, callBackPort),
        stored(MirrorKeys::LocalPort, mirrorLocalPort),
        stored(MirrorKeys::RemoteIPAds, mirrorRemoteAddress),
        stored(MirrorKeys::RemotePort, mirrorRemotePort),
        {MirrorKeys::Use.sectionName(), MirrorKeys::Use.keyName(), SettingText::fromBool(mirrorUse)},
        stored(NetworkKeys::AesPhrase, phrase),
    };
}

bool NetworkSettings::save() const
{
    const QList<StoredSetting> values = storedValues();
    if (!aesPhrase.isEmpty() && values.constLast().text.isEmpty()) {
        // Saving the empty text would put the built-in phrase in its place.
        reportFailure(QStringLiteral("Can't save the network settings"),
                      Error{0, QStringLiteral("the key phrase can't be protected (key file)"), QStringLiteral("SecretBox")});
        return false;
    }
    for (const StoredSetting& value : values) {
        if (value.key == NetworkKeys::AesPhrase.keyName() && value.text.isEmpty() && !aesPhraseReadable)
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
