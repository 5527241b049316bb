/*
 * Puts optional framing around AesEngine. encrypt builds random header, STX, text, DLE and filler,
 * then encrypts; decryptInto decrypts and strips the same parts again, and decrypt adds the
 * hexadecimal form and takes over the input. Until key or setModeAndKeys has run, all three give
 * empty results. The engine pointer is null when its creation failed, so the methods test it
 * before use.
 */
#include "link/LinkCipher.h"

#include "link/AesEngine.h"
#include "link/LinkText.h"
#include "shell/ErrorReport.h"

#include <QRandomGenerator>

#include <exception>

namespace {

constexpr char Stx = '\x02';
constexpr char Dle = '\x10';

// A fixed 33-character key built at run time; initLinkCipher always replaces
// it before the first frame, it only makes a new instance usable.
QByteArray builtInKey()
{
    QByteArray key(33, '\0');
    // The remainder stays below 75, so the bytes lie between 0x30 and 0x7A.
    for (int i = 0; i < key.size(); ++i)
        key[i] = static_cast<char>(0x30 + (i * 7 + 3) % 75);
    return key;
}

// Pairs of hexadecimal digits; false for an odd length or another character.
bool hexBytes(QByteArrayView text, QByteArray& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "1F" gives 1 * 16 + 15 = 31. After a bad digit out keeps the bytes decoded so far;
        // decrypt discards them.
        out.append(static_cast<char>(high * 16 + low));
    }
    return true;
}

}  // namespace

LinkCipher::LinkCipher()
{
    try {
        m_engine = std::make_unique<AesEngine>();
        m_engine->setMechanism(MechanismAes);
        key(builtInKey());
    } catch (const std::exception& e) {
        // Without an engine the getters return 0 and the setters do nothing.
        m_engine.reset();
        reportFailure(QStringLiteral("Can't Init EncryptionClass"), Error::fromException(e));
    }
}

LinkCipher::~LinkCipher() = default;

Result<QByteArray> LinkCipher::decrypt(QByteArray& cipher, bool hexForm)
{
    if (!m_ready)
        return QByteArray();
    QByteArray cipherBytes;
    if (hexForm) {
        if (!hexBytes(cipher, cipherBytes))
            return Error{0, QStringLiteral("cipher text is not hexadecimal"), QStringLiteral("clsCommonEncryption")};
    } else {
        // A moved-from array has no guaranteed content, so the input is emptied explicitly. It is
        // gone even when decryption then fails.
        cipherBytes = std::move(cipher);
        cipher = QByteArray();
    }
    QByteArray plain;
    if (Status decrypted = decryptInto(cipherBytes, plain); !decrypted)
        return decrypted.error();
    return plain;
}

Status LinkCipher::decryptInto(QByteArrayView cipherText, QByteArray& plain)
{
    if (!m_ready) {
        plain.resize(0);
        return {};
    }
    // key and setModeAndKeys set m_ready even without an engine, so being ready doesn't prove
    // there is one.
    if (m_engine == nullptr) {
        plain.clear();
        return Error{0, QStringLiteral("no cipher engine"), QStringLiteral("clsCommonEncryption")};
    }
    if (Status decrypted = m_engine->decrypt(cipherText, plain); !decrypted)
        return decrypted;
    // The header goes first, up to and including the first STX; what follows is then cut at its
    // first DLE, so with this option the text itself must not contain that byte. If a marker is
    // missing, its step changes nothing.
    if (m_randomHeader) {
        const qsizetype stx = plain.indexOf(Stx);
        if (stx >= 0)
            plain.remove(0, stx + 1);
    }
    if (m_paddedWithDLE) {
        const qsizetype dle = plain.indexOf(Dle);
        if (dle >= 0)
            plain.truncate(dle);
    }
    return {};
}

QByteArray LinkCipher::encrypt(const QByteArray& plain, bool hexForm)
{
    if (!m_ready || m_engine == nullptr)
        return {};
    QByteArray text = plain;
    qsizetype targetLength = -1;
    QRandomGenerator* random = QRandomGenerator::global();
    const qsizetype blockBytes = blockLen() / 8;

    if (m_randomHeader) {
        // n is 8 to 16 and the loop runs to n inclusive, so the header has 9 to 17 characters.
        // Their codes, 32 to 111, can't be STX, which lets decryptInto take the first STX as the
        // header's end.
        const int n = random->bounded(8, 17);
        QByteArray header;
        header.reserve(n + 2);
        for (int i = 0; i <= n; ++i)
            header.append(static_cast<char>(random->bounded(32, 112)));
        // STX is prepended before the header so that it ends up between header and text.
        text.prepend(Stx);
        text.prepend(header);
    }
    if (m_paddedWithDLE && blockBytes > 0) {
        // DLE is added even to a full block: 16 bytes become 17 and are filled to 32, while 15
        // need no filler. The filler is letters and digits, so it never contains a DLE.
        text.append(Dle);
        while (text.size() % blockBytes != 0)
            text.append(trailingByte());
        targetLength = text.size();
    }
    // Finds nothing to fill when the DLE step has run. On its own it leaves no mark where the
    // filler starts, so decryptInto returns the filler with the text.
    if (m_paddedWithRandom && blockBytes > 0) {
        while (text.size() % blockBytes != 0)
            text.append(trailingByte());
        targetLength = text.size();
    }

    QByteArray cipherText;
    if (!m_engine->encrypt(text, cipherText))
        return {};
    if (targetLength >= 0 && cipherText.size() > targetLength)
        cipherText.truncate(targetLength);
    return hexForm ? cipherText.toHex().toUpper() : cipherText;
}

void LinkCipher::setModeAndKeys(qint32 iMode, const QByteArray& key, const QByteArray& initVector)
{
    if (m_engine != nullptr) {
        m_engine->setKey(key);
        m_engine->setMode(iMode);
        m_engine->setInitVector(initVector);
    }
    m_ready = true;
}

char LinkCipher::trailingByte()
{
    QRandomGenerator* random = QRandomGenerator::global();
    for (;;) {
        // Draws 0 to 128 and repeats until one of the 62 wanted characters comes up, about two
        // draws on average, which keeps all of them equally likely.
        const auto c = static_cast<char>(random->bounded(129));
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return c;
    }
}

qint32 LinkCipher::blockLen() const { return m_engine != nullptr ? m_engine->blockLength() : 0; }

void LinkCipher::key(const QByteArray& key)
{
    if (m_engine != nullptr) {
        m_engine->setKey(key);
        // Clears a vector left by setModeAndKeys, which would otherwise keep the engine in CBC.
        m_engine->setInitVector({});
        m_engine->setMode(2);
    }
    m_ready = true;
}

qint16 LinkCipher::keySize() const { return m_engine != nullptr ? m_engine->keySize() : 0; }

void LinkCipher::setKeySize(qint16 keySize)
{
    if (m_engine != nullptr)
        m_engine->setKeySize(keySize);
}

qint32 LinkCipher::mechanism() const { return m_engine != nullptr ? m_engine->mechanism() : 0; }

void LinkCipher::setMechanism(qint32 mechanism)
{
    if (m_engine != nullptr)
        m_engine->setMechanism(mechanism);
}

qint32 LinkCipher::mode() const { return m_engine != nullptr ? m_engine->mode() : 0; }

void LinkCipher::setMode(qint32 mode)
{
    if (m_engine != nullptr)
        m_engine->setMode(mode);
}
