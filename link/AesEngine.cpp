/*
 * Encrypts and decrypts whole AES blocks through two OpenSSL contexts, one per direction. The
 * setters only store their value and mark both contexts as not ready; the next encrypt or decrypt
 * has prepare check the settings and build the key schedule, so unusable settings show up there
 * and not in the setter. An empty initialisation vector selects ECB, any other CBC, which starts
 * again from the vector on every call. A failed cipher call clears the ready flag, so the
 * following call sets the context up from scratch.
 */
#include "link/AesEngine.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <new>

namespace {

// EVP takes int lengths.
constexpr qsizetype MaxBytes = 0x40000000;

const QString OpenSslSource = QStringLiteral("OpenSSL");

// OpenSSL's error queue as the Error of the failed step.
Error openSslError(const char* what)
{
    // Takes the oldest queued error and drops the rest, so that a later failure can't report a
    // leftover of this one. With an empty queue the code is 0 and the message is just the step's
    // name.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    QString message = QString::fromLatin1(what);
    if (code != 0) {
        char text[256] = {};
        ERR_error_string_n(code, text, sizeof text);
        message += QStringLiteral(" - ") + QString::fromLatin1(text);
    }
    return Error{static_cast<qint32>(code), message, OpenSslSource};
}

// keySize is in bytes. Any other size gives nullptr, which prepare turns into an error.
const EVP_CIPHER* cipherFor(qint16 keySize, bool cbc)
{
    switch (keySize) {
    case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default: return nullptr;
    }
}

// Exactly n bytes: cut or padded with zero bytes.
QByteArray fitted(const QByteArray& bytes, qsizetype n)
{
    // left() returns everything when n exceeds the size, so only short input reaches the padding:
    // with n = 32, 33 bytes lose the last one and 20 bytes gain twelve zeros.
    QByteArray out = bytes.left(n);
    if (out.size() < n)
        out.append(n - out.size(), '\0');
    return out;
}

}  // namespace

AesEngine::AesEngine()
{
    m_encrypt = EVP_CIPHER_CTX_new();
    m_decrypt = EVP_CIPHER_CTX_new();
    // The destructor doesn't run when the constructor throws, so the context that was created is
    // freed here; freeing a null one does nothing.
    if (m_encrypt == nullptr || m_decrypt == nullptr) {
        EVP_CIPHER_CTX_free(m_encrypt);
        EVP_CIPHER_CTX_free(m_decrypt);
        throw std::bad_alloc();
    }
}

AesEngine::~AesEngine()
{
    EVP_CIPHER_CTX_free(m_encrypt);
    EVP_CIPHER_CTX_free(m_decrypt);
}

void AesEngine::invalidate()
{
    m_encryptReady = false;
    m_decryptReady = false;
}

void AesEngine::setMechanism(qint32 mechanism)
{
    m_mechanism = mechanism;
    invalidate();
}

void AesEngine::setMode(qint32 mode)
{
    m_mode = mode;
    invalidate();
}

void AesEngine::setKeySize(qint16 keySize)
{
    m_keySize = keySize;
    invalidate();
}

void AesEngine::setKey(const QByteArray& key)
{
    m_key = key;
    invalidate();
}

void AesEngine::setInitVector(const QByteArray& iv)
{
    m_iv = iv;
    invalidate();
}

Status AesEngine::prepare(EVP_CIPHER_CTX* ctx, bool& ready, bool encrypting)
{
    const int enc = encrypting ? 1 : 0;
    if (ready) {
        // ECB on whole blocks carries no state from one call to the next.
        if (m_iv.isEmpty())
            return {};
        // CBC: the chaining starts again from the vector.
        const QByteArray iv = fitted(m_iv, BlockBytes);
        // Null cipher and key keep the key schedule in the context; only the vector is loaded
        // again.
        if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr,
                              m_iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.constData()),
                              enc) != 1) {
            ready = false;
            return openSslError("cipher reset failed");
        }
        return {};
    }
    // The error carries the rejected value as its code, here the mechanism and below the key size.
    if (m_mechanism != 7)
        return Error{m_mechanism, QStringLiteral("unsupported cipher mechanism"), OpenSslSource};
    const EVP_CIPHER* cipher = cipherFor(m_keySize, !m_iv.isEmpty());
    if (cipher == nullptr)
        return Error{m_keySize, QStringLiteral("unsupported key size"), OpenSslSource};
    // OpenSSL reads as many bytes as the cipher needs and can't see the array's size, so a short
    // key or vector must be filled up first.
    const QByteArray key = fitted(m_key, m_keySize);
    const QByteArray iv = fitted(m_iv, BlockBytes);
    // The reset also forgets the padding setting, so padding is switched off again after every
    // set-up. Without padding OpenSSL holds back no last block, which is why encrypt and decrypt
    // need no final call.
    EVP_CIPHER_CTX_reset(ctx);
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                          m_iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.constData()),
                          enc) != 1
        || EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        return openSslError("cipher set-up failed");
    }
    ready = true;
    return {};
}

Status AesEngine::encrypt(QByteArrayView plain, QByteArray& out)
{
    out.clear();
    // The limit is itself a multiple of 16, so rounding up below can't pass it and the size still
    // fits an int.
    if (plain.size() > MaxBytes)
        return Error{0, QStringLiteral("text too long for the cipher"), OpenSslSource};
    if (Status prepared = prepare(m_encrypt, m_encryptReady, true); !prepared)
        return prepared;
    // Padding works on a copy, so the caller's bytes stay as they are. 20 bytes become 32 with
    // twelve zeros, while 32 stay 32. The number of zeros is not recorded: decrypt returns them as
    // part of the text.
    QByteArray input = plain.toByteArray();
    if (input.size() % BlockBytes != 0)
        input.append(BlockBytes - input.size() % BlockBytes, '\0');
    out.resize(input.size());
    int written = 0;
    if (EVP_CipherUpdate(m_encrypt, reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.constData()), static_cast<int>(input.size()))
        != 1) {
        m_encryptReady = false;
        out.clear();
        return openSslError("encryption failed");
    }
    out.resize(written);
    return {};
}

Status AesEngine::decrypt(QByteArrayView cipher, QByteArray& out)
{
    // 37 bytes give 32. Fewer than 16 give an empty result and success, before the settings are
    // even checked.
    const qsizetype whole = cipher.size() - cipher.size() % BlockBytes;
    if (whole == 0) {
        out.resize(0);
        return {};
    }
    if (whole > MaxBytes) {
        out.clear();
        return Error{0, QStringLiteral("text too long for the cipher"), OpenSslSource};
    }
    // ECB on whole blocks, once set up, needs nothing per call.
    if (!m_decryptReady || !m_iv.isEmpty()) {
        if (Status prepared = prepare(m_decrypt, m_decryptReady, false); !prepared) {
            out.clear();
            return prepared;
        }
    }
    // The receive path decrypts every frame into the same buffer: keep its
    // storage when it is large enough.
    if (out.size() != whole || !out.isDetached())
        out.resize(whole);
    int written = 0;
    if (EVP_DecryptUpdate(m_decrypt, reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(whole))
        != 1) {
        // The context may have stopped midway, so it must not be used again without a new set-up.
        m_decryptReady = false;
        out.clear();
        return openSslError("decryption failed");
    }
    if (written != whole)
        out.resize(written);
    return {};
}
