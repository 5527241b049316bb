#pragma once

#include "shell/Result.h"

#include <QByteArray>
#include <QByteArrayView>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// The block cipher behind LinkCipher: AES (mechanism 7) with a key of
// 16, 24 or 32 bytes through OpenSSL EVP, ECB without padding of its own, or
// CBC when an initialisation vector is set. The initialised contexts are kept,
// so the key schedule is computed once per key.
class AesEngine {
public:
    static constexpr int BlockBytes = 16;

    AesEngine();
    ~AesEngine();
    AesEngine(const AesEngine&) = delete;
    AesEngine& operator=(const AesEngine&) = delete;

    qint32 mechanism() const { return m_mechanism; }
    void setMechanism(qint32 mechanism);
    qint32 mode() const { return m_mode; }
    void setMode(qint32 mode);
    qint16 keySize() const { return m_keySize; }
    void setKeySize(qint16 keySize);
    void setKey(const QByteArray& key);
    void setInitVector(const QByteArray& iv);
    qint32 blockLength() const { return BlockBytes * 8; }

    // Encrypt pads a partial last block with zero bytes (the output is then
    // longer than the input); decrypt drops a partial last block and reuses
    // out's storage. On failure both leave out empty and return the OpenSSL
    // error. cipher must not overlap out.
    Status encrypt(QByteArrayView plain, QByteArray& out);
    Status decrypt(QByteArrayView cipher, QByteArray& out);

private:
    Status prepare(EVP_CIPHER_CTX* ctx, bool& ready, bool encrypting);
    void invalidate();

    qint32 m_mechanism = 7;
    qint32 m_mode = 2;
    qint16 m_keySize = 32;
    QByteArray m_key;
    QByteArray m_iv;
    EVP_CIPHER_CTX* m_encrypt = nullptr;
    EVP_CIPHER_CTX* m_decrypt = nullptr;
    bool m_encryptReady = false;
    bool m_decryptReady = false;
};
