/*
 * Encrypts and decrypts link text through a LinkCipherComponent, adding an optional random header
 * and padding inside the cipher text. EncryptString puts the header and STX in front of the text
 * and DLE with filler behind it; decryptInto cuts at the same marks, so both ends need matching
 * settings. Key and SetModeAndKeys set m_ready, without which both directions give empty results.
 * The engine pointer is null after a failed construction, so the methods test it before use.
 */
#include "link/clsCommonEncryption.h"

#include "link/LinkCipherComponent.h"
#include "link/LinkText.h"
#include "shell/ErrorReport.h"

#include <QRandomGenerator>

#include <exception>

namespace {

// STX ends the random header and DLE starts the padding. Header bytes lie between 32 and 111 and
// filler is letters and digits, so neither can contain a mark.
constexpr char Stx = '\x02';
constexpr char Dle = '\x10';

// A fixed 33-character key built at run time; InitLinkCipher always replaces
// it before the first frame, it only makes a new instance usable.
QByteArray builtInKey()
{
    QByteArray key(33, '\0');
    // The remainder is at most 74, so each character lies between 0x30 and 0x7A. For i = 11, 80 %
    // 75 = 5 gives 0x35.
    for (int i = 0; i < key.size(); ++i)
        key[i] = static_cast<char>(0x30 + (i * 7 + 3) % 75);
    return key;
}

// Pairs of hexadecimal digits; false for an odd length or another character.
bool hexBytes(QByteArrayView text, QByteArray& out)
{
    // An even length also keeps the index i + 1 below in range.
    if (text.size() % 2 != 0)
        return false;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.append(static_cast<char>(high * 16 + low));
    }
    return true;
}

}  // namespace

clsCommonEncryption::clsCommonEncryption()
{
    try {
        m_engine = std::make_unique<LinkCipherComponent>();
        m_engine->setMechanism(MechanismAes);
        Key(builtInKey());
    } catch (const std::exception& e) {
        // Without the engine the object still exists: its getters return 0 and its setters do
        // nothing.
        m_engine.reset();
        RaiseException(e);
        ReportError(QStringLiteral("Can't Init EncryptionClass") + ErrorSuffix(QStringLiteral(": ")));
    }
}

clsCommonEncryption::~clsCommonEncryption() = default;

QByteArray clsCommonEncryption::DecryptString(QByteArray& strCipherText, bool blnHex, bool* ok)
{
    // Set before the m_ready test, so a cipher without a key reports success with an empty text.
    if (ok != nullptr)
        *ok = true;
    if (!m_ready)
        return {};
    QByteArray cipherBytes;
    if (blnHex) {
        if (!hexBytes(strCipherText, cipherBytes)) {
            RaiseError(0, QStringLiteral("cipher text is not hexadecimal"), QStringLiteral("clsCommonEncryption"));
            if (ok != nullptr)
                *ok = false;
            return {};
        }
    } else {
        // Only binary input is taken over from the caller. A moved-from array has no specified
        // content, so it is emptied explicitly; hexadecimal input stays as it was.
        cipherBytes = std::move(strCipherText);
        strCipherText = QByteArray();
    }
    QByteArray plain;
    const bool decrypted = decryptInto(cipherBytes, plain);
    if (ok != nullptr)
        *ok = decrypted;
    // The text is returned whatever the outcome, so only ok tells a failure from an empty message.
    return plain;
}

bool clsCommonEncryption::decryptInto(QByteArrayView cipherText, QByteArray& plain)
{
    if (!m_ready) {
        // Unlike clear(), resize(0) can keep the allocated memory for a buffer the caller reuses.
        plain.resize(0);
        return true;
    }
    if (m_engine == nullptr) {
        plain.clear();
        RaiseError(0, QStringLiteral("no cipher engine"), QStringLiteral("clsCommonEncryption"));
        return false;
    }
    if (!m_engine->decrypt(cipherText, plain))
        return false;
    if (m_randomHeader) {
        // The first STX is the header's own. With ten header bytes it stands at index 10 and
        // eleven bytes go; without an STX the text stays whole.
        const qsizetype stx = plain.indexOf(Stx);
        if (stx >= 0)
            plain.remove(0, stx + 1);
    }
    if (m_paddedWithDLE) {
        // The first DLE ends the text, so with this padding on a message must not contain a DLE
        // itself.
        const qsizetype dle = plain.indexOf(Dle);
        if (dle >= 0)
            plain.truncate(dle);
    }
    return true;
}

QByteArray clsCommonEncryption::EncryptString(const QByteArray& strPlainText, bool blnHex)
{
    if (!m_ready || m_engine == nullptr)
        return {};
    QByteArray text = strPlainText;
    qsizetype targetLength = -1;
    QRandomGenerator* random = QRandomGenerator::global();
    const qsizetype blockBytes = BlockLen() / 8;

    if (m_randomHeader) {
        // The upper bound is exclusive, so n is 8 to 16, and the loop's <= makes the header 9 to
        // 17 characters long.
        const int n = random->bounded(8, 17);
        QByteArray header;
        header.reserve(n + 2);
        for (int i = 0; i <= n; ++i)
            header.append(static_cast<char>(random->bounded(32, 112)));
        // STX goes in first so that the header, prepended after it, ends up in front.
        text.prepend(Stx);
        text.prepend(header);
    }
    // DLE is added even to a text that already fills its blocks: with 16-byte blocks, 16 bytes
    // grow to 32, while 15 become 16 without filler. The test for a positive block size also
    // prevents a division by zero.
    if (m_paddedWithDLE && blockBytes > 0) {
        text.append(Dle);
        while (text.size() % blockBytes != 0)
            text.append(TrailingByte());
        targetLength = text.size();
    }
    // After the DLE padding the length is already a multiple of the block, so this adds nothing
    // when both are on.
    if (m_paddedWithRandom && blockBytes > 0) {
        while (text.size() % blockBytes != 0)
            text.append(TrailingByte());
        targetLength = text.size();
    }

    QByteArray cipherText;
    if (!m_engine->encrypt(text, cipherText)) {
        // A failed encryption is not reported; the caller sees only the empty result.
        ClearError();
        return {};
    }
    // Padded text fills whole blocks, so cipher text beyond that length is cut off. A targetLength
    // of -1, when no padding ran, keeps it all.
    if (targetLength >= 0 && cipherText.size() > targetLength)
        cipherText.truncate(targetLength);
    return blnHex ? cipherText.toHex().toUpper() : cipherText;
}

void clsCommonEncryption::SetModeAndKeys(qint32 iMode, const QByteArray& strKey, const QByteArray& strInitVector)
{
    if (m_engine != nullptr) {
        m_engine->setKey(strKey);
        m_engine->setMode(iMode);
        m_engine->setInitVector(strInitVector);
    }
    // Set even without an engine, so that decryptInto then fails with an error instead of
    // returning an empty success.
    m_ready = true;
}

char clsCommonEncryption::TrailingByte()
{
    QRandomGenerator* random = QRandomGenerator::global();
    for (;;) {
        // Draws 0 to 128 until a letter or digit comes up. 62 of the 129 values qualify, so about
        // two draws are usual.
        const auto c = static_cast<char>(random->bounded(129));
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return c;
    }
}

qint32 clsCommonEncryption::BlockLen() const { return m_engine != nullptr ? m_engine->blockLength() : 0; }

void clsCommonEncryption::Key(const QByteArray& strKey)
{
    if (m_engine != nullptr) {
        m_engine->setKey(strKey);
        // A vector or mode set earlier is replaced here; SetModeAndKeys is the call that takes
        // both from the caller.
        m_engine->setInitVector({});
        m_engine->setMode(2);
    }
    m_ready = true;
}

qint16 clsCommonEncryption::KeySize() const { return m_engine != nullptr ? m_engine->keySize() : 0; }

void clsCommonEncryption::SetKeySize(qint16 intKeySize)
{
    if (m_engine != nullptr)
        m_engine->setKeySize(intKeySize);
}

qint32 clsCommonEncryption::Mechanism() const { return m_engine != nullptr ? m_engine->mechanism() : 0; }

void clsCommonEncryption::SetMechanism(qint32 intMechanism)
{
    if (m_engine != nullptr)
        m_engine->setMechanism(intMechanism);
}

qint32 clsCommonEncryption::Mode() const { return m_engine != nullptr ? m_engine->mode() : 0; }

// Sets no key and leaves m_ready alone, so it does not make the cipher ready by itself.
void clsCommonEncryption::SetMode(qint32 intMode)
{
    if (m_engine != nullptr)
        m_engine->setMode(intMode);
}
