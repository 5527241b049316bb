/*
 * Encrypts texts into a storable string and opens them again. protect and unprotect both get the
 * key through loadKey, which caches it in m_key; only protect may create the key file, since a new
 * key could not open values stored earlier. Behind the marker stands the base64 of nonce,
 * ciphertext and tag in that order, and unprotect cuts it apart by the same lengths. A failed
 * protect returns an empty string, and a failed unprotect also clears ok.
 */
#include "platform/SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {
// Changing this prefix would make values already stored count as clear text and come back
// undecrypted.
const QString kMarker = QStringLiteral("protected:v1:");
constexpr int kKeyLength = 32;
constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The deleter frees the context on every return path of the callers.
CipherContext newContext() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }
}  // namespace

SecretBox::SecretBox(QString keyFile) : m_keyFile(std::move(keyFile)) {}

QString SecretBox::defaultKeyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Kestrova GmbH/TALU secret.key");
}

bool SecretBox::isProtected(const QString& stored) { return stored.startsWith(kMarker); }

bool SecretBox::loadKey(bool create)
{
    if (m_key.size() == kKeyLength)
        return true;
    QFile file(m_keyFile);
    if (file.open(QIODevice::ReadOnly)) {
        // Asks for one byte more than a key has, so a file that is too long shows up as 33 bytes
        // and is refused instead of being cut to a key.
        m_key = file.read(kKeyLength + 1);
        if (m_key.size() == kKeyLength)
            return true;
        m_key.clear();
        return false;
    }
    if (!create)
        return false;
    QByteArray key(kKeyLength, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyLength) != 1)
        return false;
    QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
    // Created readable by the user only, and never over an existing key.
    const int fd = ::open(QFile::encodeName(m_keyFile).constData(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    // O_EXCL also fails when another process has just created the file; a later call then reads
    // that key instead of replacing it.
    if (fd < 0)
        return false;
    // The key is flushed before its first use, since text encrypted under a lost key cannot be
    // opened again.
    const bool written = ::write(fd, key.constData(), kKeyLength) == kKeyLength && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        // A partial file would fail the length check on later calls, and O_EXCL would keep it from
        // being replaced.
        QFile::remove(m_keyFile);
        return false;
    }
    m_key = key;
    return true;
}

QString SecretBox::protect(const QString& clearText)
{
    // Empty text gives an empty result without touching the key file.
    if (clearText.isEmpty() || !loadKey(true))
        return {};
    const QByteArray plain = clearText.toUtf8();
    QByteArray nonce(kNonceLength, '\0');
    // GCM needs a fresh nonce for each encryption under the same key. The same text therefore
    // gives a different stored value each time.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLength) != 1)
        return {};
    // GCM output is as long as its input; the extra 16 bytes take the tag.
    QByteArray cipher(plain.size() + kTagLength, '\0');
    CipherContext ctx = newContext();
    int length = 0;
    int finalLength = 0;
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    // The order matters: cipher first, then the nonce length, then key and nonce. The tag can be
    // fetched only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(m_key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) != 1
        || EVP_EncryptUpdate(ctx.get(), out, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
                             static_cast<int>(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), out + length, &finalLength) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, out + length + finalLength) != 1)
        return {};
    cipher.truncate(length + finalLength + kTagLength);
    // A text of 10 bytes gives 12 + 10 + 16 = 38 bytes, which are 52 base64 characters behind the
    // marker.
    return kMarker + QString::fromLatin1((nonce + cipher).toBase64());
}

QString SecretBox::unprotect(const QString& stored, bool* ok)
{
    if (ok != nullptr)
        *ok = true;
    if (!isProtected(stored))
        return stored;
    auto fail = [ok]() {
        if (ok != nullptr)
            *ok = false;
        return QString();
    };
    const QByteArray raw = QByteArray::fromBase64(stored.mid(kMarker.size()).toLatin1());
    // Fewer than 28 bytes cannot hold both nonce and tag, and the slices below would overlap.
    if (raw.size() < kNonceLength + kTagLength || !loadKey(false))
        return fail();
    const QByteArray nonce = raw.left(kNonceLength);
    const QByteArray tag = raw.right(kTagLength);
    const QByteArray cipher = raw.mid(kNonceLength, raw.size() - kNonceLength - kTagLength);
    QByteArray plain(cipher.size() + 16, '\0');
    CipherContext ctx = newContext();
    int length = 0;
    int finalLength = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The tag must be set before the final step, which compares it. A changed byte or a different
    // key fails there, and the text decrypted so far is not returned.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(m_key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) != 1
        || EVP_DecryptUpdate(ctx.get(), out, &length, reinterpret_cast<const unsigned char*>(cipher.constData()),
                             static_cast<int>(cipher.size())) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, const_cast<char*>(tag.constData())) != 1
        || EVP_DecryptFinal_ex(ctx.get(), out + length, &finalLength) != 1)
        return fail();
    plain.truncate(length + finalLength);
    return QString::fromUtf8(plain);
}
