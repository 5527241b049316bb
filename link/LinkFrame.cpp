#include "link/LinkFrame.h"

#include "link/LinkCrc32.h"

#include <QRandomGenerator>

#include <cstring>
#include <limits>

namespace {

constexpr char Tab = '\t';
constexpr char Enq = '\x05';
constexpr char HexDigits[] = "0123456789ABCDEF";

QByteArray checksumText(quint32 crc)
{
    QByteArray out(8, '0');
    for (int i = 7; i >= 0; --i, crc >>= 4)
        out[i] = HexDigits[crc & 0xF];
    return out;
}

// Position of the first " $", or -1. memchr for the rarer "$" beats a
// general substring search on every frame.
qsizetype findChecksumMark(QByteArrayView text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin + 1; p < end;) {
        const auto* dollar = static_cast<const char*>(std::memchr(p, '$', size_t(end - p)));
        if (dollar == nullptr)
            return -1;
        if (dollar[-1] == ' ')
            return dollar - 1 - begin;
        p = dollar + 1;
    }
    return -1;
}

}  // namespace

QByteArray BuildLinkFrame(QByteArrayView message, quint32 seed)
{
    QByteArray frame;
    const qsizetype unpadded = message.size() + 2 + 8 + 1;
    frame.reserve(unpadded + 15);
    frame.append(message);
    frame.append(" $", 2);
    frame.append(checksumText(LinkCrc32(message, seed)));
    frame.append('\0');
    QRandomGenerator* random = QRandomGenerator::global();
    while (frame.size() % 16 != 0)
        frame.append(static_cast<char>(random->bounded(256)));
    return frame;
}

LinkFrameCheck CheckLinkFrame(QByteArrayView plain, quint32 seed)
{
    LinkFrameCheck check;
    const qsizetype at = findChecksumMark(plain);
    if (at < 0) {
        check.status = LinkFrameCheck::Status::ChecksumMissing;
        return check;
    }
    check.message = plain.first(at).toByteArray();
    check.received = plain.sliced(at + 2).first(qMin<qsizetype>(8, plain.size() - at - 2)).toByteArray();
    check.expected = checksumText(LinkCrc32(check.message, seed));
    check.status = check.received == check.expected ? LinkFrameCheck::Status::Ok
                                                    : LinkFrameCheck::Status::ChecksumWrong;
    return check;
}

bool HasLinkDelimiters(LinkPortKind kind, QByteArrayView text)
{
    if (kind == LinkPortKind::Mirror)
        return text.size() >= 2 && text[1] == Tab;
    return text.size() >= 18 && text[8] == Tab && text[17] == Tab;
}

bool IsRepeatedEnq(const LinkPort& port, QByteArrayView text, int& counter)
{
    if (port.kind != LinkPortKind::Mirror)
        return false;
    if (!text.isEmpty() && text[0] == Enq) {
        if (counter < std::numeric_limits<int>::max())
            ++counter;
        return counter > 1;
    }
    counter = 0;
    return false;
}
