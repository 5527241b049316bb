/*
 * Moves the network settings between the settings store and NetworkSettings, with load() and
 * save() for the dialog and loadPorts() for the start of the ports. load() unprotects the key
 * phrase and notes whether that worked; save() needs this flag to leave an unreadable phrase in
 * the store. save() and storedValues() take keys, texts and order from one list. The public
 * address also has its own small functions, outside the dialog's path.
 */
#include "link/NetworkSettings.h"

#include "link/LinkCipherSetup.h"
#include "link/NetworkKeys.h"
#include "platform/SecretBox.h"
#include "shell/ErrorReport.h"
#include "shell/Settings.h"

namespace {

// One value as OK writes it: its key, and its text as the store keeps it.
struct KeyedText {
    TextKey key;
    QString text;
};
// Reduces a key of any value type to a text key with the same section and name, so one list can
// hold them all. Default and range are dropped, because the text is already encoded.
template <typename Value>
KeyedText keyed(const SettingKey<Value>& key, QString text)
{
    return {TextKey{key.section, key.key}, std::move(text)};
}

QList<KeyedText> keyedValues(const NetworkSettings& settings)
{
    QString phrase;
    // The text is empty both for an empty phrase and for one that can't be protected; save() tells
    // the two apart by looking at aesPhrase itself.
    if (!settings.aesPhrase.isEmpty())
        phrase = SecretBox(SecretBox::defaultKeyFile()).protect(settings.aesPhrase);
    // The key phrase has to stay last: save() takes the last entry for it.
    return {
        keyed(NetworkKeys::LocalIPAddress, settings.localIPAddress),
        keyed(NetworkKeys::PublicIPAddress, settings.publicIPAddress),
        keyed(NetworkKeys::Port, SettingText::fromHex(settings.port)),
        keyed(NetworkKeys::AnswerPort, SettingText::fromHex(settings.answerPort)),
        keyed(NetworkKeys::CallBackPort, SettingText::fromHex(settings.callBackPort)),
        keyed(NetworkKeys::MirrorLocalPort, SettingText::fromHex(settings.mirrorLocalPort)),
        keyed(NetworkKeys::MirrorRemoteIPAds, settings.mirrorRemoteAddress),
        keyed(NetworkKeys::MirrorRemotePort, SettingText::fromHex(settings.mirrorRemotePort)),
        keyed(NetworkKeys::MirrorUse, SettingText::fromBool(settings.mirrorUse)),
        keyed(NetworkKeys::AesPhrase, phrase),
    };
}

}  // namespace

NetworkSettings NetworkSettings::load()
{
    NetworkSettings settings;
    // The dialog shows what is stored: no address chosen yet is an empty field.
    settings.localIPAddress = readSetting(NetworkKeys::LocalIPAddress, QString());
    settings.publicIPAddress = readSetting(NetworkKeys::PublicIPAddress);
    settings.port = readSetting(NetworkKeys::Port);
    settings.answerPort = readSetting(NetworkKeys::AnswerPort);
    settings.callBackPort = readSetting(NetworkKeys::CallBackPort);
    settings.mirrorUse = readSetting(NetworkKeys::MirrorUse);
    settings.mirrorLocalPort = readSetting(NetworkKeys::MirrorLocalPort);
    settings.mirrorRemoteAddress = readSetting(NetworkKeys::MirrorRemoteIPAds, QString());
    settings.mirrorRemotePort = readSetting(NetworkKeys::MirrorRemotePort);

    const QString stored = readSetting(NetworkKeys::AesPhrase, QString::fromLatin1(DefaultAesPhrase));
    // Sets aesPhraseReadable as well. With nothing stored, the built-in phrase goes the same way
    // through unprotect().
    settings.aesPhrase = SecretBox(SecretBox::defaultKeyFile()).unprotect(stored, &settings.aesPhraseReadable);
    if (!settings.aesPhraseReadable) {
        reportFailure(QStringLiteral("Can't read the key phrase"),
                      Error{0, QStringLiteral("the stored key phrase can't be unprotected with this user's key"),
                            QStringLiteral("SecretBox")});
    }
    return settings;
}

// Fills only the addresses and the link ports. The result is not meant for save(), which would
// write the untouched members too: an empty key phrase, an empty public address and mirror ports
// of 0.
NetworkSettings NetworkSettings::loadPorts()
{
    NetworkSettings settings;
    settings.localIPAddress = readSetting(NetworkKeys::LocalIPAddress).trimmed();
    // TCP listens where UDP does: loopback stays loopback.
    settings.tcpListenAddress = settings.localIPAddress;
    settings.port = readSetting(NetworkKeys::Port);
    settings.answerPort = readSetting(NetworkKeys::AnswerPort);
    settings.callBackPort = readSetting(NetworkKeys::CallBackPort);
    return settings;
}

CaptionEndpoint readCaptionEndpoint()
{
    CaptionEndpoint endpoint;
    endpoint.localAddress = readSetting(NetworkKeys::LocalIPAddress);
    // The local address is the fallback here, so it must be read first. A stored "?" is not
    // replaced by it.
    endpoint.publicAddress = readSetting(NetworkKeys::PublicIPAddress, endpoint.localAddress);
    endpoint.port = readSetting(NetworkKeys::Port);
    return endpoint;
}

QString storedPublicAddress() { return readSetting(NetworkKeys::PublicIPAddress); }

void savePublicAddress(const QString& address) { writeSetting(NetworkKeys::PublicIPAddress, address); }

bool isKnownPublicAddress(const QString& address)
{
    return !address.isEmpty() && address != QLatin1String("?");
}

QList<StoredSetting> NetworkSettings::storedValues() const
{
    QList<StoredSetting> values;
    for (const KeyedText& value : keyedValues(*this))
        values.append({value.key.sectionName(), value.key.keyName(), value.text});
    return values;
}

bool NetworkSettings::save() const
{
    const QList<KeyedText> values = keyedValues(*this);
    // Checked before the first write, so a failure leaves the store as it was.
    if (!aesPhrase.isEmpty() && values.constLast().text.isEmpty()) {
        // Saving the empty text would put the built-in phrase in its place.
        reportFailure(QStringLiteral("Can't save the network settings"),
                      Error{0, QStringLiteral("the key phrase can't be protected (key file)"), QStringLiteral("SecretBox")});
        return false;
    }
    for (const KeyedText& value : values) {
        // Compares the names as text, since == would compare pointers. A newly entered phrase has
        // a text and is written even if the old one was unreadable; an empty phrase is written
        // only if the old one could be read.
        if (qstrcmp(value.key.key, NetworkKeys::AesPhrase.key) == 0 && value.text.isEmpty() && !aesPhraseReadable)
            continue;  // keep the phrase this user can no longer open rather than lose it
        writeSetting(value.key, value.text);
    }
    return true;
}

// An empty phrase passes, and so does one of exactly 32 characters. The size counts UTF-16 units,
// but a character that takes two of them fails anyway, as both are above 0xFF. U+00FC passes,
// U+20AC does not.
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
