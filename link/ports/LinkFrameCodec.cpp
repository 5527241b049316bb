#include "link/ports/LinkFrameCodec.h"

#include "link/LinkCipherSetup.h"
#include "link/LinkCrc32.h"
#include "link/LinkFrame.h"

LinkFrameCodec::LinkFrameCodec(const QByteArray& phrase, quint32 seed) : m_seed(seed)
{
    setLinkSeed(seed);
    m_cipher.setMechanism(LinkCipher::MechanismAes);
    m_cipher.key(deriveLinkKey(phrase, 32));
    m_cipher.setKeySize(32);
    m_cipher.setMode(1);
}

QByteArray LinkFrameCodec::encode(const QString& message)
{
    const QByteArray frame = buildLinkFrame(message.toLatin1(), m_seed);
    QByteArray encrypted = m_cipher.encrypt(frame, false);
    encrypted.truncate(frame.size());
    return encrypted;
}

LinkFrameCodec::Status LinkFrameCodec::decode(const QByteArray& bytes, QString* message)
{
    if (bytes.size() < 16)
        return Status::Incomplete;
    QByteArray copy = bytes;
    const Result<QByteArray> plain = m_cipher.decrypt(copy, false);
    if (!plain)
        return Status::Bad;
    const LinkFrameCheck check = checkLinkFrame(*plain, m_seed);
    switch (check.status) {
    case LinkFrameCheck::Status::Ok:
        if (message)
            *message = QString::fromLatin1(check.message);
        return Status::Ok;
    case LinkFrameCheck::Status::ChecksumMissing:
        // The rest of a long frame may still be on its way.
        return bytes.size() < MaxFrameBytes ? Status::Incomplete : Status::Bad;
    case LinkFrameCheck::Status::ChecksumWrong:
        // The checksum may be cut at a block that has not arrived yet.
        return check.received.size() < 8 ? Status::Incomplete : Status::Bad;
    }
    return Status::Bad;
}

LinkFrameCodec::Status LinkFrameCodec::takeFrame(QByteArray& stream, QString* message)
{
    const qsizetype whole = stream.size() / 16 * 16;
    if (whole == 0)
        return Status::Incomplete;
    QByteArray plain;
    if (!m_cipher.decryptInto(QByteArrayView(stream).first(whole), plain))
        return Status::Bad;
    const LinkStreamCut cut = cutLinkStream(plain, m_seed, MaxFrameBytes);
    switch (cut.status) {
    case LinkStreamCut::Status::Incomplete:
        return Status::Incomplete;
    case LinkStreamCut::Status::Bad:
        stream.remove(0, cut.size);
        return Status::Bad;
    case LinkStreamCut::Status::Complete:
        break;
    }
    if (message)
        *message = QString::fromLatin1(checkLinkFrame(QByteArrayView(plain).first(cut.size), m_seed).message);
    stream.remove(0, cut.size);
    return Status::Ok;
}
