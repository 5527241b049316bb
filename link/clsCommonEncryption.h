#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

class LinkCipherComponent;

// The link cipher: AES through OpenSSL, with optional framing of its own
// (random header, DLE or random padding, hexadecimal text form). The link
// uses none of the options: it pads its frames itself. One instance serves
// the whole program.
class clsCommonEncryption {
public:
    static constexpr qint32 MechanismAes = 7;

    clsCommonEncryption();
    ~clsCommonEncryption();
    clsCommonEncryption(const clsCommonEncryption&) = delete;
    clsCommonEncryption& operator=(const clsCommonEncryption&) = delete;

    // Consumes the input: without hex form strCipherText is empty afterwards.
    // Whole blocks are decrypted, a trailing partial block is dropped. Not
    // ready: empty result, input untouched. A cipher failure raises the
    // pending error and sets *ok to false (the caller reports it).
    QByteArray DecryptString(QByteArray& strCipherText, bool blnHex, bool* ok = nullptr);
    // DecryptString without hex form into plain, whose storage is reused (the
    // receive path decrypts every frame into one buffer). The input is not
    // touched and must not overlap plain. Not ready: plain empty, true. A
    // cipher failure raises the pending error, leaves plain empty and is false.
    bool decryptInto(QByteArrayView cipherText, QByteArray& plain);
    // Failures leave their step out; a failing engine gives an empty result.
    QByteArray EncryptString(const QByteArray& strPlainText, bool blnHex);
    // Key, mode and initialisation vector; a non-empty vector selects CBC.
    void SetModeAndKeys(qint32 iMode, const QByteArray& strKey, const QByteArray& strInitVector);
    // A random character from 0-9, A-Z, a-z.
    char TrailingByte();
    // Block length in bits (128).
    qint32 BlockLen() const;
    // Sets the key, then mode 2 (ECB), and makes the instance ready.
    void Key(const QByteArray& strKey);
    qint16 KeySize() const;
    void SetKeySize(qint16 intKeySize);
    qint32 Mechanism() const;
    void SetMechanism(qint32 intMechanism);
    qint32 Mode() const;
    void SetMode(qint32 intMode);
    bool PaddedWithDLE() const { return m_paddedWithDLE; }
    void SetPaddedWithDLE(bool blnPaddedWithDLE) { m_paddedWithDLE = blnPaddedWithDLE; }
    bool PaddedWithRandom() const { return m_paddedWithRandom; }
    void SetPaddedWithRandom(bool blnPaddedWithRandom) { m_paddedWithRandom = blnPaddedWithRandom; }
    bool RandomHeader() const { return m_randomHeader; }
    void SetRandomHeader(bool blnHeader) { m_randomHeader = blnHeader; }

    bool isReady() const { return m_ready; }

private:
    std::unique_ptr<LinkCipherComponent> m_engine;
    bool m_ready = false;
    bool m_paddedWithDLE = false;
    bool m_paddedWithRandom = false;
    bool m_randomHeader = false;
};
