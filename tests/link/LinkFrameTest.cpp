/*
 * Checks how a decrypted link frame is taken apart and how frames are cut from a byte stream. A
 * frame is the message, the mark " $", eight uppercase hexadecimal digits of the message's
 * checksum, a NUL and padding up to a multiple of 16 bytes. Splitting is compared with a plain
 * search over many lengths and positions, the checksum comparison is tried with altered digits,
 * and the stream cutter gets complete, unfinished and bad input.
 */
#include "link/LinkCrc32.h"
#include "link/LinkFrame.h"
#include "link/LinkText.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// A failed ASSERT leaves just this function, so callers that want to stop at the first mismatch
// wrap the call in ASSERT_NO_FATAL_FAILURE.
void expectSplitLikePlainSearch(const QByteArray& plain)
{
    const qsizetype expectedAt = plain.indexOf(" $");
    const LinkFrameSpan span = checkLinkFrameSpan(plain, DefaultLinkSeed);
    if (expectedAt < 0) {
        ASSERT_EQ(span.status, LinkFrameCheck::Status::ChecksumMissing) << plain.toStdString();
        return;
    }
    ASSERT_NE(span.status, LinkFrameCheck::Status::ChecksumMissing) << plain.toStdString();
    ASSERT_EQ(span.message, QByteArrayView(plain).first(expectedAt)) << plain.toStdString();
    // The received checksum is at most eight bytes and shorter near the end of the input: with 150
    // bytes and the mark at 145, 150 - 145 - 2 leaves 3.
    ASSERT_EQ(span.received,
              QByteArrayView(plain).sliced(expectedAt + 2).first(qMin<qsizetype>(8, plain.size() - expectedAt - 2)));
}

// The checksum mark is searched block-wise: every position of " $" (across
// 16- and 64-byte boundaries, at the start and the end), with lone blanks
// and dollars around it, must split exactly where a plain search does.
TEST(LinkFrame, SplitsAtTheFirstChecksumMarkWhereverItLies)
{
    for (qsizetype length = 0; length <= 150; ++length) {
        expectSplitLikePlainSearch(QByteArray(length, 'x'));
        for (qsizetype at = 0; at + 1 < length; ++at) {
            QByteArray plain(length, 'x');
            plain[at] = ' ';
            plain[at + 1] = '$';
            ASSERT_NO_FATAL_FAILURE(expectSplitLikePlainSearch(plain));
            // A lone dollar and a lone blank just before it change nothing.
            if (at >= 3) {
                plain[at - 3] = ' ';
                plain[at - 1] = '$';
                ASSERT_NO_FATAL_FAILURE(expectSplitLikePlainSearch(plain));
            }
        }
    }
    // Mostly blanks and dollars, so marks and near-marks are everywhere.
    QRandomGenerator random(7);
    for (qsizetype length = 0; length <= 150; ++length) {
        for (int variant = 0; variant < 24; ++variant) {
            QByteArray plain(length, '\0');
            for (char& c : plain) {
                // Blank and dollar come up once in six draws each, so about 1 in 36 neighbouring
                // pairs is a mark, some four in the longest input.
                const int pick = random.bounded(6);
                c = pick == 0 ? ' ' : pick == 1 ? '$' : static_cast<char>('a' + random.bounded(26));
            }
            ASSERT_NO_FATAL_FAILURE(expectSplitLikePlainSearch(plain));
        }
    }
}

TEST(LinkFrame, ChecksumMustMatchExactlyInUppercase)
{
    const QByteArray message("ABCDEFGH\t12345678\tGPRS");
    const QByteArray sum = hex32Text(linkCrc32(message, DefaultLinkSeed), 8).toLatin1();
    struct Case {
        QByteArray tail;
        LinkFrameCheck::Status status;
    };
    // What follows the eight digits doesn't matter here, be it a NUL or the end. A leading blank
    // is not skipped as a number parser would do, and an empty tail is a wrong checksum, not a
    // missing one, because the mark was found. Lowercase passes just when the sum happens to hold
    // no letters.
    const Case cases[] = {
        {sum + '\0' + "pad", LinkFrameCheck::Status::Ok},
        {sum, LinkFrameCheck::Status::Ok},
        {sum.toLower(), sum == sum.toLower() ? LinkFrameCheck::Status::Ok : LinkFrameCheck::Status::ChecksumWrong},
        {sum.left(7), LinkFrameCheck::Status::ChecksumWrong},
        {sum.left(7) + (sum[7] == '0' ? '1' : '0'), LinkFrameCheck::Status::ChecksumWrong},
        {" " + sum.left(7), LinkFrameCheck::Status::ChecksumWrong},
        {QByteArray(), LinkFrameCheck::Status::ChecksumWrong},
    };
    for (const Case& c : cases) {
        const QByteArray plain = message + " $" + c.tail;
        const LinkFrameSpan span = checkLinkFrameSpan(plain, DefaultLinkSeed);
        EXPECT_EQ(span.status, c.status) << plain.toStdString();
        EXPECT_EQ(span.expectedText(), QByteArrayView(sum));
        // The copying form answers the same.
        const LinkFrameCheck copy = checkLinkFrame(plain, DefaultLinkSeed);
        EXPECT_EQ(copy.status, c.status);
        EXPECT_EQ(copy.message, message);
        EXPECT_EQ(copy.expected, sum);
    }
    // Any other byte at any of the eight places fails.
    for (int place = 0; place < 8; ++place) {
        for (int code = 0; code < 256; ++code) {
            QByteArray received = sum;
            received[place] = static_cast<char>(code);
            const LinkFrameSpan span = checkLinkFrameSpan(message + " $" + received, DefaultLinkSeed);
            // Of the 256 codes at a place, just the original digit is accepted.
            ASSERT_EQ(span.status == LinkFrameCheck::Status::Ok, received == sum) << place << " " << code;
        }
    }
}

// The cutter of the TCP stream, on plain (decrypted) bytes.
TEST(LinkFrame, StreamCutEndsAFrameWithTheBlockOfItsChecksum)
{
    const QByteArray first = buildLinkFrame("ABCDEFGH\t12345678\tfirst", DefaultLinkSeed);
    const QByteArray second = buildLinkFrame("ABCDEFGH\t12345678\tsecond!!", DefaultLinkSeed);
    QByteArray wrong = first;
    // Exchanges the first checksum digit; the mark and the NUL stay, so the end of the frame can
    // still be found.
    wrong[first.indexOf(" $") + 2] = wrong[first.indexOf(" $") + 2] == '0' ? '1' : '0';
    QByteArray noNul = first;
    noNul[first.indexOf(" $") + 10] = 'x';
    constexpr qsizetype Max = 256;
    using S = LinkStreamCut::Status;
    struct Case {
        const char* name;
        QByteArray plain;
        S status;
        qsizetype size;
    };
    // The first message has 23 bytes: 23 + 2 + 8 + 1 = 34, so its frame takes 48. Without the last
    // block 32 bytes remain, ending in the seventh digit, and the cutter waits. A bad frame whose
    // mark lies within the limit is cut at its own end, so the next one can be tried. Without such
    // a mark the whole input is given up, 252 + 9 + 1 = 262 bytes in the longest case.
    const Case cases[] = {
        {"one frame", first, S::Complete, first.size()},
        {"two frames", first + second, S::Complete, first.size()},
        {"frame and garbage", first + QByteArray(5, 'g'), S::Complete, first.size()},
        {"last block missing", first.left(first.size() - 16), S::Incomplete, 0},
        {"empty", QByteArray(), S::Incomplete, 0},
        {"no mark yet", QByteArray(Max - 16, 'g'), S::Incomplete, 0},
        {"no mark within the limit", QByteArray(Max, 'g'), S::Bad, Max},
        {"mark beyond the limit", QByteArray(Max - 4, 'g') + " $0000000" + QByteArray(1, '\0'), S::Bad, Max + 6},
        {"wrong checksum", wrong + second, S::Bad, first.size()},
        {"no NUL after the checksum", noNul, S::Bad, first.size()},
    };
    for (const Case& c : cases) {
        const LinkStreamCut cut = cutLinkStream(c.plain, DefaultLinkSeed, Max);
        EXPECT_EQ(cut.status, c.status) << c.name;
        EXPECT_EQ(cut.size, c.size) << c.name;
    }
}

}  // namespace
