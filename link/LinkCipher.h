#pragma once

#include "shell/Result.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

class AesEngine;

// The link cipher: AES through OpenSSL, with optional framing of its own
// (random header, DLE or random padding, hexadecimal text form). The link
// uses none of the options: it pads its frames itself. One instance serves
// the whole program.
class LinkCipher {
public:
    static constexpr qint32 MechanismAes = 7;

    LinkCipher();
    ~LinkCipher();
    LinkCipher(const LinkCipher&) = delete;
    LinkCipher& operator=(const LinkCipher&) = delete;

    // Consumes the input: without hex form cipher is empty afterwards.
    // Whole blocks are decrypted, a trailing partial block is dropped. Not
    // ready: empty result, input untouched. A cipher failure comes back as
    // its Error (the caller reports it).
    Result<QByteArray> decrypt(QByteArray& cipher, bool hexForm);
    // decrypt without hex form into plain, whose storage is reused (the
    // receive path decrypts every frame into one buffer). The input is not
    // touched and must not overlap plain. Not ready: plain empty, success. A
    // cipher failure leaves plain empty and comes back as its Error.
    Status decryptInto(QByteArrayView cipherText, QByteArray& plain);
    // Failures leave their step out; a failing engine gives an empty result.
    QByteArray encrypt(const QByteArray& plain, bool hexForm);
    // key, mode and initialisation vector; a non-empty vector selects CBC.
    void setModeAndKeys(qint32 iMode, const QByteArray& key, const QByteArray& initVector);
    // A random character from 0-9, A-Z, a-z.
    char trailingByte();
    // Block length in bits (128).
    qint32 blockLen() const;
    // Sets the key, then mode 2 (ECB), and makes the instance ready.
    void key(const QByteArray& key);
    qint16 keySize() const;
    void setKeySize(qint16 keySize);
    qint32 mechanism() const;
    void setMechanism(qint32 mechanism);
    qint32 mode() const;
    void setMode(qint32 mode);
    bool paddedWithDLE() const { return m_paddedWithDLE; }
    void setPaddedWithDLE(bool paddedWithDle) { m_paddedWithDLE = paddedWithDle; }
    bool paddedWithRandom() const { return m_paddedWithRandom; }
    void setPaddedWithRandom(bool paddedWithRandom) { m_paddedWithRandom = paddedWithRandom; }
    bool randomHeader() const { return m_randomHeader; }
    void setRandomHeader(bool header) { m_randomHeader = header; }

    bool isReady() const { return m_ready; }

private:
    std::unique_ptr<AesEngine> m_engine;
    bool m_ready = false;
    bool m_paddedWithDLE = false;
    bool m_paddedWithRandom = false;
    bool m_randomHeader = false;
};
