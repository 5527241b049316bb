/*
 * Drives the receive and send paths with frames that a second pipeline, the peer, produces with
 * its own cipher. Received bytes are decrypted, split at the checksum mark, checked for delimiters
 * and checksum, and then handed to the recording consumers that belong to the port's kind;
 * unfinished datagrams wait per sender, unfinished streams per port. A malformed frame must reach
 * no consumer and leave a line in the internal log. Clock, sockets and consumers are test doubles,
 * while seed, trace flags, language and logs are shared by the tests and are therefore reset or
 * restored.
 */
#include "LinkTestDoubles.h"

#include "link/FrameRejections.h"
#include "link/LinkCipherSetup.h"
#include "link/LinkCrc32.h"
#include "link/LinkFrame.h"
#include "link/LinkPipeline.h"
#include "link/LinkText.h"
#include "link/LinkCipher.h"
#include "shell/Language.h"
#include "shell/TraceFlags.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

namespace {

const QString Device = QStringLiteral("10.1.2.3");
constexpr qint32 DevicePort = 4000;

// The UDP port compares successive reports without their first field, so tests that expect two
// deliveries on one UDP port must vary rest and not just first8.
QString report(const char* first8, const char* rest = "GPRS\t1.2.3")
{
    return QString::fromLatin1(first8) + QStringLiteral("\t12345678\t") + QString::fromLatin1(rest);
}

// Derives the key under the seed in force now. A later setLinkSeed() leaves this key alone and
// changes just the checksums, which the tests with a wrong seed rely on.
void keyCipher(LinkCipher& cipher, const QByteArray& phrase)
{
    cipher.setMechanism(7);
    cipher.key(deriveLinkKey(phrase, 32));
    cipher.setKeySize(32);
    cipher.setMode(1);
}

LinkPort makePort(LinkPortKind kind, const char* prefix, LinkSocket* socket = nullptr)
{
    LinkPort port;
    port.kind = kind;
    port.prefix = QString::fromLatin1(prefix);
    port.socket = socket;
    return port;
}

// Sets up the pipeline under test and a peer that shares phrase and seed, so a frame from
// frameOf() is valid unless a test rekeys m_peerCipher or changes the seed in between.
class LinkPipelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        setLinkSeed(DefaultLinkSeed);
        for (int i = 0; i < TraceCategoryCount; ++i)
            setTraceFlag(static_cast<TraceCategory>(i), false);
        m_pipeline.setMirrorConsumer(&m_consumers);
        keyCipher(m_cipher, "shared phrase");
        keyCipher(m_peerCipher, "shared phrase");
    }
    void TearDown() override { setLinkSeed(DefaultLinkSeed); }

    // A frame as the peer sends it.
    QByteArray frameOf(const QString& text)
    {
        // The peer goes through the normal send path, so the padding is random and two frames of
        // the same text may differ. The frame is taken out of the socket; if nothing was sent, the
        // result is an empty array.
        LinkPort out = makePort(LinkPortKind::Tcp, "[0] ", &m_peerSocket);
        m_peer.sendLinkMessage(out, text);
        return m_peerSocket.sent.isEmpty() ? QByteArray() : m_peerSocket.sent.takeLast();
    }
    // Encrypts a plain frame as it stands.
    QByteArray encryptPlain(const QByteArray& plain) { return m_peerCipher.encrypt(plain, false); }

    void receive(LinkPort& port, const QByteArray& data, const QString& from = Device, qint32 fromPort = DevicePort)
    {
        m_pipeline.receiveLinkData(port, from, fromPort, data);
    }

    QString internalLog() const { return TestEnvironment::instance().readLog(QStringLiteral("Internal")); }

    FakeClock m_clock;
    LinkCipher m_cipher;
    LinkCipher m_peerCipher;
    RecordingConsumers m_consumers;
    RecordingSocket m_peerSocket;
    // Built from the cipher, the clock and the consumers, so it has to be declared after them:
    // members are initialized in the order of their declaration.
    LinkPipeline m_pipeline{m_cipher, m_clock, &m_consumers, &m_consumers};
    LinkPipeline m_peer{m_peerCipher, m_clock};
};

// A UDP report goes to the report sink and the request queue, a TCP report to the report sink and
// the command evaluation, and mirror text to the mirror consumer alone.
TEST_F(LinkPipelineTest, VerifiedMessagesReachTheConsumerOfTheirPortKind)
{
    LinkPort udp = makePort(LinkPortKind::Udp, "[U] ");
    receive(udp, frameOf(report("AAAAAAAA")));
    ASSERT_EQ(m_consumers.items.size(), 1);
    EXPECT_EQ(m_consumers.items[0].message, report("AAAAAAAA"));
    EXPECT_EQ(m_consumers.items[0].receivedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(m_consumers.items[0].senderAddress, Device);
    EXPECT_EQ(m_consumers.items[0].senderPort, DevicePort);
    EXPECT_EQ(m_consumers.requests, QStringList{Device + QLatin1Char('|') + report("AAAAAAAA")});

    m_consumers.clear();
    LinkPort tcp = makePort(LinkPortKind::Tcp, "[1] ");
    tcp.index = 1;
    receive(tcp, frameOf(report("BBBBBBBB")));
    EXPECT_EQ(m_consumers.items.size(), 1);
    ASSERT_EQ(m_consumers.commands.size(), 1);
    EXPECT_EQ(m_consumers.commands[0].kind, LinkPortKind::Tcp);
    EXPECT_EQ(m_consumers.commands[0].message, report("BBBBBBBB"));
    EXPECT_EQ(m_consumers.commands[0].address, Device);
    EXPECT_EQ(m_consumers.commands[0].port, DevicePort);
    EXPECT_TRUE(m_consumers.requests.isEmpty());

    m_consumers.clear();
    LinkPort mirror = makePort(LinkPortKind::Mirror, "[M] ");
    // The NUL inside the text must survive: the message ends at the checksum mark, not at the
    // first NUL.
    const QString sync = QStringLiteral("S\tserial") + QChar(0) + QStringLiteral("more");
    receive(mirror, frameOf(sync));
    EXPECT_EQ(m_consumers.mirror, QStringList{sync});
    EXPECT_EQ(m_consumers.total(), 1);

    m_consumers.clear();
    // A valid frame is handed to nobody on this kind of port, and that is no error: the log stays
    // empty.
    LinkPort answer = makePort(LinkPortKind::Answer, "[A] ");
    receive(answer, frameOf(report("CCCCCCCC")));
    EXPECT_EQ(m_consumers.total(), 0);
    EXPECT_TRUE(internalLog().isEmpty()) << internalLog().toStdString();
}

TEST_F(LinkPipelineTest, SentFramesAreWholeBlocksEndingInNulAndUpToFifteenRandomBytes)
{
    QSet<QByteArray> paddings;
    for (int length = 0; length <= 40; ++length) {
        const QString text(length, QLatin1Char('m'));
        QByteArray wire = frameOf(text);
        ASSERT_GE(wire.size(), 16);
        ASSERT_EQ(wire.size() % 16, 0);
        const QByteArray plain = m_cipher.decrypt(wire, false).value();
        // Text, mark, checksum digits and NUL. 5 characters give exactly 16 and no padding; 6 give
        // 17 and therefore 32 bytes, 15 of them random.
        const qsizetype fixed = length + 2 + 8 + 1;
        ASSERT_EQ(plain.size(), (fixed + 15) / 16 * 16);
        EXPECT_EQ(plain.left(length + 2), text.toLatin1() + " $");
        EXPECT_EQ(plain.mid(length + 2, 8), hex32Text(linkCrc32(text.toLatin1(), DefaultLinkSeed), 8).toLatin1());
        EXPECT_EQ(plain[length + 10], '\0');
        // Short paddings could coincide by chance, so 8 bytes is the minimum. 19 of the 41 lengths
        // qualify. A constant fill would give one value per padding length from 8 to 15, at most 8
        // in the set, which the limit of 10 below rules out.
        if (plain.size() - fixed >= 8)
            paddings.insert(plain.mid(fixed));
    }
    // The padding is random, not a constant fill.
    EXPECT_GT(paddings.size(), 10);
}

TEST_F(LinkPipelineTest, AnotherPhraseOrSeedIsRejectedBeforeAnyConsumer)
{
    // The wrong key turns the frame into noise. The delimiters are looked at before the checksum,
    // so the log speaks of the delimiter.
    keyCipher(m_peerCipher, "another phrase");
    LinkPort udp = makePort(LinkPortKind::Udp, "[U] ");
    receive(udp, frameOf(report("AAAAAAAA")));
    EXPECT_EQ(m_consumers.total(), 0);
    EXPECT_TRUE(internalLog().contains(QStringLiteral("[U] Invalid message format, delimiter missing: ")));

    // Same key, other seed: the delimiters pass, the checksum does not.
    keyCipher(m_peerCipher, "shared phrase");
    // Changed after keying, so the peer's key still fits and just its checksum differs. The
    // default has to be back before receive(), which verifies with the seed in force at that time.
    setLinkSeed(0x01020304);
    const QByteArray wire = frameOf(report("AAAAAAAA"));
    const QString sent = hex32Text(linkCrc32(report("AAAAAAAA").toLatin1(), 0x01020304), 8);
    setLinkSeed(DefaultLinkSeed);
    const QString expected = hex32Text(linkCrc32(report("AAAAAAAA").toLatin1(), DefaultLinkSeed), 8);
    receive(udp, wire);
    EXPECT_EQ(m_consumers.total(), 0);
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Invalid message CRC: rcvd '") + sent
                                       + QStringLiteral("', expected '") + expected + QStringLiteral("' !")))
        << internalLog().toStdString();
}

TEST_F(LinkPipelineTest, RejectedFramesAreCountedPerSenderAndTheLikelyCauseNamedRarely)
{
    FrameRejections rejections;
    QStringList warnings;
    rejections.setWarning([&warnings](const QString& text) { warnings << text; });
    m_pipeline.setRejections(&rejections);
    keyCipher(m_peerCipher, "another phrase");
    LinkPort udp = makePort(LinkPortKind::Udp, "[U] ");
    for (int i = 0; i < 5; ++i)
        receive(udp, frameOf(report("AAAAAAAA")));
    // The count works in seconds, the clock gives milliseconds. Five refused frames are all
    // counted but lead to a single warning.
    EXPECT_EQ(rejections.lastMinute(m_clock.monotonicMsecs() / 1000), 5);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QStringLiteral("Meldungen von 10.1.2.3 sind nicht lesbar: anderes Schlüsselwort?"));

    // Another sender within the gap waits; after it, it is named (in English now).
    setCurrentLanguage(Language::English);
    // Counted as well, but silent: the last warning, though for another sender, is less than
    // WarnGapSeconds ago.
    receive(udp, frameOf(report("AAAAAAAA")), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(warnings.size(), 1);
    m_clock.advanceSecs(FrameRejections::WarnGapSeconds);
    receive(udp, frameOf(report("AAAAAAAA")), QStringLiteral("10.9.9.9"));
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings[1], QStringLiteral("reports from 10.9.9.9 cannot be read: different key phrase?"));
    EXPECT_EQ(rejections.lastSender(), QStringLiteral("10.9.9.9"));

    // The first sender again only after its own pause; the minute's count ages out.
    receive(udp, frameOf(report("AAAAAAAA")));
    EXPECT_EQ(warnings.size(), 2);
    // This pause also outlasts the minute of the count, which is back at zero below.
    m_clock.advanceSecs(FrameRejections::WarnAgainSeconds);
    EXPECT_EQ(rejections.lastMinute(m_clock.monotonicMsecs() / 1000), 0);
    receive(udp, frameOf(report("AAAAAAAA")));
    EXPECT_EQ(warnings.size(), 3);
    // 5 + 1 + 1 + 1 + 1: rejections that gave no warning are in the total as well.
    EXPECT_EQ(rejections.total(), 9);

    // A good frame is no rejection; a wrong checksum names its own cause.
    keyCipher(m_peerCipher, "shared phrase");
    receive(udp, frameOf(report("BBBBBBBB")));
    EXPECT_EQ(rejections.total(), 9);
    setLinkSeed(0x01020304);
    const QByteArray wire = frameOf(report("CCCCCCCC"));
    setLinkSeed(DefaultLinkSeed);
    receive(udp, wire, QStringLiteral("10.5.5.5"));
    EXPECT_EQ(rejections.lastReason(), FrameRejections::Reason::Checksum);
    EXPECT_EQ(rejections.total(), 10);
    setCurrentLanguage(Language::German);
}

TEST_F(LinkPipelineTest, NoFlippedBitGetsAChangedMessageToAConsumer)
{
    const QString text = report("AAAAAAAA", "GPRS\t1.2.3\tdevice name");
    const QByteArray wire = frameOf(text);
    // The text has 40 bytes, so 51 count and the frame takes 64. The checksum ends at byte 49,
    // inside the last block, so here a flip anywhere must keep the frame from the consumers. With
    // a text whose last block held just the NUL and padding, a flip there could leave the message
    // intact, which the condition below allows for.
    const qsizetype meaningful = text.size() + 11;  // message, " $", checksum, NUL
    for (qsizetype byte = 0; byte < wire.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray tampered = wire;
            tampered[byte] = static_cast<char>(tampered[byte] ^ (1 << bit));
            m_consumers.clear();
            // A new port for each flip, since bytes left over from a refused frame could otherwise
            // stand in front of the next one.
            LinkPort tcp = makePort(LinkPortKind::Tcp, "[0] ");
            receive(tcp, tampered);
            for (const auto& command : m_consumers.commands)
                ASSERT_EQ(command.message, text) << byte << ":" << bit;
            // A block that carries message or checksum never survives a flip.
            if (byte / 16 * 16 < meaningful - 1) {
                ASSERT_EQ(m_consumers.total(), 0) << byte << ":" << bit;
            }
        }
    }
}

TEST_F(LinkPipelineTest, ShortDatagramIsBufferedUntilTheRestArrives)
{
    m_pipeline.setDebugOutput(true);  // the debug lines must not change the outcome
    LinkPort udp = makePort(LinkPortKind::Udp, "[U] ");
    const QByteArray wire = frameOf(report("AAAAAAAA"));
    // 15 bytes are less than a cipher block, so there is nothing to decrypt yet; they wait under
    // the sender's address and port.
    receive(udp, wire.left(15));
    EXPECT_EQ(m_consumers.total(), 0);
    receive(udp, QByteArray(1, '\0'));  // a lone NUL changes nothing
    EXPECT_EQ(udp.senderBuffers.value(Device + QStringLiteral(":4000")), wire.left(15));
    receive(udp, wire.mid(15));
    EXPECT_EQ(m_consumers.items.size(), 1);
    EXPECT_TRUE(udp.senderBuffers.isEmpty());

    // On a stream a lone NUL is ignored between frames only.
    LinkPort tcp = makePort(LinkPortKind::Tcp, "[0] ");
    const QByteArray wire2 = frameOf(report("BBBBBBBB"));
    receive(tcp, QByteArray(1, '\0'));
    EXPECT_TRUE(tcp.receiveBuffer.isEmpty());
    // Inside a frame a NUL may be a byte of the cipher text, so from here on it would have to be
    // kept.
    receive(tcp, wire2.left(15));
    EXPECT_EQ(tcp.receiveBuffer.size(), 15);
    receive(tcp, wire2.mid(15));
    EXPECT_EQ(m_consumers.commands.size(), 1);
    EXPECT_TRUE(tcp.receiveBuffer.isEmpty());
}

TEST_F(LinkPipelineTest, StrayDatagramOfAnotherSenderDoesNotSpoilAReport)
{
    LinkPort udp = makePort(LinkPortKind::Udp, "[U] ");
    // The three reports differ behind their second field; with equal ones the repeat filter of the
    // UDP port would drop the later ones.
    const QByteArray wireA = frameOf(report("AAAAAAAA", "from A"));
    receive(udp, QByteArray("stray"), QStringLiteral("10.9.9.9"), 777);
    receive(udp, wireA.left(10), QStringLiteral("10.0.0.1"), 5000);
    receive(udp, frameOf(report("BBBBBBBB", "from B")), QStringLiteral("10.0.0.2"), 5000);
    // Same address, other port: another sender.
    receive(udp, frameOf(report("CCCCCCCC", "from C")), QStringLiteral("10.0.0.1"), 5001);
    receive(udp, wireA.mid(10), QStringLiteral("10.0.0.1"), 5000);
    // A is cut in two and completes last, so the order is B, C, A. The five stray bytes stay in a
    // buffer of their own and touch none of the reports.
    ASSERT_EQ(m_consumers.requests.size(), 3);
    EXPECT_TRUE(m_consumers.requests[0].endsWith(QStringLiteral("from B")));
    EXPECT_TRUE(m_consumers.requests[1].endsWith(QStringLiteral("from C")));
    EXPECT_TRUE(m_consumers.requests[2].endsWith(QStringLiteral("from A")));
    EXPECT_EQ(udp.senderBuffers.keys(), QStringList{QStringLiteral("10.9.9.9:777")});

    // Partial frames of many senders are bounded.
    for (int i = 0; i < 1000; ++i)
        receive(udp, QByteArray("x"), QStringLiteral("10.8.0.1"), 1000 + i);
    // 1000 senders left one byte each, yet at most 64 entries may remain, so unfinished datagrams
    // can't pile up without limit.
    EXPECT_LE(udp.senderBuffers.size(), 64);
}

TEST_F(LinkPipelineTest, HangUpSequencesAreStrippedAndPartialTrailingBlockIgnored)
{
    LinkPort udp = makePort(LinkPortKind::Udp, "[U] ");
    // Two hang-up sequences put 14 bytes in front of the frame. Left there, they would shift the
    // 16-byte blocks and spoil the whole decryption.
    receive(udp, QByteArray("+++ATH\r+++ATH\r") + frameOf(report("AAAAAAAA")));
    EXPECT_EQ(m_consumers.items.size(), 1);

    // Only hang-ups: nothing buffered.
    receive(udp, QByteArray("+++ATH\r+++ATH\r"));
    EXPECT_TRUE(udp.senderBuffers.isEmpty());

    // Bytes behind the last whole block are dropped by the decryption.
    receive(udp, frameOf(report("BBBBBBBB", "LAN")) + QByteArray("junk!"));
    // The second report says LAN because a repeat of the first one would be filtered and the count
    // would stay at 1.
    EXPECT_EQ(m_consumers.items.size(), 2);
    EXPECT_TRUE(udp.senderBuffers.isEmpty());
}

TEST_F(LinkPipelineTest, MalformedFramesAreReportedAndDropped)
{
    LinkPort udp = makePort(LinkPortKind::Udp, "[U] ");
    const QByteArray text = report("AAAAAAAA").toLatin1();
    const QByteArray crc = hex32Text(linkCrc32(text, DefaultLinkSeed), 8).toLatin1();
    // Fills up to whole 16-byte blocks with NULs, which keeps the frames repeatable where the
    // pipeline itself would pad with random bytes.
    const auto padded = [](QByteArray plain) {
        while (plain.size() % 16 != 0)
            plain.append('\0');
        return plain;
    };

    struct Case {
        const char* name;
        QByteArray plain;
        QString logged;
    };
    // The first mark decides: in the third case the received checksum is the eight bytes behind
    // it, "ab $" and four digits of the real one. In the last case a blank stands where the first
    // tab belongs, seen in the dump as 20 after eight times 41.
    const Case cases[] = {
        {"no checksum", padded(text + QByteArray(1, '\0')),
         QStringLiteral("Invalid message format, checksum missing !")},
        {"lowercase checksum", padded(text + " $" + crc.toLower() + QByteArray(1, '\0')),
         QStringLiteral("Invalid message CRC: rcvd '") + QString::fromLatin1(crc.toLower())},
        {"text with \" $\"", padded(text + " $ab $" + crc + QByteArray(1, '\0')),
         QStringLiteral("Invalid message CRC: rcvd 'ab $")},
        {"no delimiters", padded(QByteArray("AAAAAAAA 12345678\tx $") + crc),
         QStringLiteral("[U] Invalid message format, delimiter missing: 414141414141414120")},
    };
    for (const Case& c : cases) {
        TestEnvironment::instance().reset();
        // Encrypted directly, because sendLinkMessage() adds a correct checksum itself and refuses
        // a text containing " $".
        receive(udp, encryptPlain(c.plain));
        EXPECT_EQ(m_consumers.total(), 0) << c.name;
        EXPECT_TRUE(internalLog().contains(c.logged)) << c.name << "\n" << internalLog().toStdString();
        EXPECT_TRUE(udp.senderBuffers.isEmpty()) << c.name;
    }

    // The dump of a rejected frame is cut: a flood of long frames must not fill the disk.
    TestEnvironment::instance().reset();
    // 1000 + 2 + 8 = 1010 bytes, padded to 1024. The dump stops after RejectedDumpBytes bytes, but
    // the line still gives the full length.
    receive(udp, encryptPlain(padded(QByteArray(1000, 'Z') + " $" + crc)));
    const QString dumped = QStringLiteral("[U] Invalid message format, delimiter missing: ")
                           + QStringLiteral("5A").repeated(RejectedDumpBytes)
                           + QStringLiteral("... (1024 bytes)");
    EXPECT_TRUE(internalLog().contains(dumped)) << internalLog().toStdString();

    // A checksum that already carries a quote is not quoted again.
    TestEnvironment::instance().reset();
    receive(udp, encryptPlain(padded(text + " $'1234567" + QByteArray(1, '\0'))));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("rcvd '1234567, expected '")))
        << internalLog().toStdString();

    // On a stream the NUL behind the checksum ends the frame: a verified
    // checksum without it is no frame, and the next frame still counts.
    TestEnvironment::instance().reset();
    LinkPort tcp = makePort(LinkPortKind::Tcp, "[0] ");
    // 28 + 2 + 8 + 1 = 39 bytes, padded to 48; the X sits where the NUL belongs. The cut skips
    // these 48 bytes, so the valid frame behind them is read from its start.
    receive(tcp, encryptPlain(padded(text + " $" + crc + "X")) + frameOf(report("BBBBBBBB")));
    ASSERT_EQ(m_consumers.commands.size(), 1);
    EXPECT_EQ(m_consumers.commands[0].message, report("BBBBBBBB"));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Invalid message format, checksum missing !")))
        << internalLog().toStdString();
}

// Just the previous report counts: after GPRS a second GPRS is dropped, LAN passes, a second LAN
// is dropped, and GPRS passes again, which makes three. The first field is left out of the
// comparison, so another value there doesn't make a report new.
TEST_F(LinkPipelineTest, RepeatedUdpTriggerIsDropped)
{
    LinkPort udp = makePort(LinkPortKind::Udp, "[U] ");
    receive(udp, frameOf(report("AAAAAAAA")));
    receive(udp, frameOf(report("ZZZZZZZZ")));  // differs only in the first field
    EXPECT_EQ(m_consumers.items.size(), 1);
    receive(udp, frameOf(report("AAAAAAAA", "LAN")));
    EXPECT_EQ(m_consumers.items.size(), 2);
    receive(udp, frameOf(report("QQQQQQQQ", "LAN")));  // now the reference
    EXPECT_EQ(m_consumers.items.size(), 2);
    receive(udp, frameOf(report("AAAAAAAA")));
    EXPECT_EQ(m_consumers.items.size(), 3);
    EXPECT_EQ(m_consumers.requests.size(), 3);

    // The TCP port has no such filter.
    LinkPort tcp = makePort(LinkPortKind::Tcp, "[0] ");
    receive(tcp, frameOf(report("AAAAAAAA")));
    receive(tcp, frameOf(report("AAAAAAAA")));
    EXPECT_EQ(m_consumers.commands.size(), 2);
}

TEST_F(LinkPipelineTest, TraceLinesAndEnqFilteringOnTheMirrorPort)
{
    setTraceFlag(TraceCategory::RxTx, true);
    setTraceFlag(TraceCategory::RxTxEncrypted, true);
    LinkPort mirror = makePort(LinkPortKind::Mirror, "[M] ");
    const QString enq = QChar(5) + QStringLiteral("\tping");
    // Three ENQ messages in a row are delivered three times but traced once; the counter holds the
    // length of the run until another message ends it.
    for (int i = 0; i < 3; ++i)
        receive(mirror, frameOf(enq));
    EXPECT_EQ(m_pipeline.enqRxCount(), 3);
    receive(mirror, frameOf(QStringLiteral("S\tdata")));
    EXPECT_EQ(m_pipeline.enqRxCount(), 0);
    EXPECT_EQ(m_consumers.mirror.size(), 4);  // filtering only thins out the trace

    const QString rxtx = TestEnvironment::instance().readLog(QStringLiteral("RxTx"));
    EXPECT_EQ(rxtx.count(QStringLiteral("[M] Rx <ENQ><TAB>ping")), 1) << rxtx.toStdString();
    EXPECT_EQ(rxtx.count(QStringLiteral("[M] Rx S<TAB>data")), 1);
    const QString enc = TestEnvironment::instance().readLog(QStringLiteral("RxTxEnc"));
    // One line for the first ENQ and one for the data; the two repeated ENQs are left out of the
    // encrypted trace too.
    EXPECT_EQ(enc.count(QStringLiteral("[M] RX ")), 2);
    EXPECT_EQ(enc.count(QStringLiteral("[M] rx S<TAB>data $")), 1);
    EXPECT_TRUE(enc.contains(QStringLiteral(" from 10.1.2.3:4000")));

    // The sending side counts its own ENQs.
    RecordingSocket socket;
    LinkPort out = makePort(LinkPortKind::Mirror, "[M] ", &socket);
    m_pipeline.sendLinkMessage(out, enq);
    m_pipeline.sendLinkMessage(out, enq);
    m_pipeline.sendLinkMessage(out, QStringLiteral("A\tx"));
    EXPECT_EQ(socket.sent.size(), 3);
    const QString rxtx2 = TestEnvironment::instance().readLog(QStringLiteral("RxTx"));
    EXPECT_EQ(rxtx2.count(QStringLiteral("[M] Tx <ENQ><TAB>ping")), 1);
    EXPECT_EQ(rxtx2.count(QStringLiteral("[M] Tx A<TAB>x")), 1);
    const QString enc2 = TestEnvironment::instance().readLog(QStringLiteral("RxTxEnc"));
    EXPECT_EQ(enc2.count(QStringLiteral("[M] tx A<TAB>x $")), 1);
    EXPECT_TRUE(enc2.contains(QStringLiteral(" to 127.0.0.1:50001")));
    EXPECT_EQ(enc2.count(QStringLiteral("[M] TX ")), 2);

    setTraceFlag(TraceCategory::RxTxFull, true);
    receive(mirror, QByteArray("\x01\x02"));
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("RxTx")).contains(
        QStringLiteral("[M] Data received from 10.1.2.3:4000 - 0102")));
}

// The pipeline fills the same strings for every frame: what a consumer kept
// must not change afterwards, and the receive time is the clock's.
TEST_F(LinkPipelineTest, KeptReportsStayAsHandedAndCarryTheClocksTime)
{
    LinkPort tcp = makePort(LinkPortKind::Tcp, "[0] ");
    const QDateTime start(QDate(2026, 1, 2), QTime(3, 4, 5));
    // Adds up to 0, 400, 999, 1000 and 86401000 ms, the last twice: within one second, up to its
    // end, a day later, and without time passing. A receive time that was cached and refreshed too
    // rarely would show up here.
    const qint64 steps[] = {0, 400, 599, 1, 86'400'000, 0};
    QStringList texts;
    QList<QDateTime> times;
    m_clock.set(start);
    for (int i = 0; i < int(std::size(steps)); ++i) {
        m_clock.advanceMs(steps[i]);
        // Short and long texts alternate, so a buffer refilled in place would damage a kept string
        // or leave a tail of the longer one.
        const QString text = report("AAAAAAAA", i % 2 == 0 ? "GPRS" : "LAN\tlonger text");
        receive(tcp, frameOf(text), QStringLiteral("10.0.0.%1").arg(i), 4000 + i);
        texts.append(text);
        times.append(m_clock.now());
    }
    ASSERT_EQ(m_consumers.items.size(), texts.size());
    for (int i = 0; i < int(texts.size()); ++i) {
        EXPECT_EQ(m_consumers.items[i].message, texts[i]) << i;
        EXPECT_EQ(m_consumers.items[i].receivedAt, times[i]) << i;
        EXPECT_EQ(m_consumers.items[i].senderAddress, QStringLiteral("10.0.0.%1").arg(i)) << i;
        EXPECT_EQ(m_consumers.items[i].senderPort, 4000 + i) << i;
    }
    ASSERT_EQ(m_consumers.commands.size(), texts.size());
    EXPECT_EQ(m_consumers.commands[0].message, report("AAAAAAAA", "GPRS"));
    EXPECT_EQ(m_consumers.commands[1].message, report("AAAAAAAA", "LAN\tlonger text"));
}

// A consumer that lets pending events run may receive the next frame before
// the first one is handed on completely.
TEST_F(LinkPipelineTest, FrameReceivedWhileAConsumerRunsKeepsBothMessagesIntact)
{
    // Plays a consumer that runs the event loop: appendReport() feeds a second frame into the
    // pipeline that is still calling it. UDP requests, link commands and mirror texts land in one
    // list, so the order can be checked the same way for both port kinds.
    class NestingConsumers final : public LinkConsumers, public MirrorConsumer, public ReportSink {
    public:
        void appendReport(const DeviceReport& report) override
        {
            items.append(report);
            if (nested.isEmpty())
                return;
            // Empties nested before the call; the inner frame comes back to this method, finds
            // nothing left and ends the recursion after one level.
            const QByteArray wire = std::exchange(nested, QByteArray());
            pipeline->receiveLinkData(*port, QStringLiteral("10.0.0.9"), 9, wire);
        }
        void queueUdpRequest(const QString&, const QString& request) override { messages.append(request); }
        void evaluateLinkCommand(LinkPort&, const QString& message, const QString&, qint32) override
        {
            messages.append(message);
        }
        void handleMirrorMessage(const QString& text) override { messages.append(text); }

        LinkPipeline* pipeline = nullptr;
        LinkPort* port = nullptr;
        QByteArray nested;
        QList<DeviceReport> items;
        QStringList messages;
    };

    for (const LinkPortKind kind : {LinkPortKind::Tcp, LinkPortKind::Udp}) {
        NestingConsumers consumers;
        LinkPipeline pipeline(m_cipher, m_clock, &consumers, &consumers);
        pipeline.setMirrorConsumer(&consumers);
        LinkPort port = makePort(kind, "[0] ");
        consumers.pipeline = &pipeline;
        consumers.port = &port;
        // The outer text is the longer one: if the inner frame were written into the same string,
        // the outer message would come out shortened or overwritten.
        const QString outer = report("AAAAAAAA", "outer message, somewhat longer than the inner one");
        const QString inner = report("BBBBBBBB", "inner");
        consumers.nested = frameOf(inner);
        pipeline.receiveLinkData(port, Device, DevicePort, frameOf(outer));
        ASSERT_EQ(consumers.items.size(), 2);
        EXPECT_EQ(consumers.items[0].message, outer);
        EXPECT_EQ(consumers.items[1].message, inner);
        EXPECT_EQ(consumers.items[1].senderAddress, QStringLiteral("10.0.0.9"));
        // The report sink runs before the message is handed on, so the inner message is finished
        // while the outer one still waits in appendReport().
        EXPECT_EQ(consumers.messages, (QStringList{inner, outer}));

        // And the pipeline's own buffers are usable again afterwards.
        pipeline.receiveLinkData(port, Device, DevicePort, frameOf(report("CCCCCCCC", "after")));
        EXPECT_EQ(consumers.messages.size(), 3);
        EXPECT_EQ(consumers.messages.last(), report("CCCCCCCC", "after"));
    }
}

// TCP is a stream: however the peer's bytes are cut into chunks, every frame
// is received once, in order.
TEST_F(LinkPipelineTest, StreamIsCutIntoFramesWhateverTheChunks)
{
    const QString messages[] = {report("AAAAAAAA", "first"), report("BBBBBBBB", "second, longer than one block"),
                                report("CCCCCCCC", "third")};
    QByteArray stream;
    for (const QString& message : messages)
        stream += frameOf(message);
    const QStringList expected(std::begin(messages), std::end(messages));

    struct Case {
        const char* name;
        QList<qsizetype> pieces;  // sizes of the chunks; the rest follows in one
    };
    const QList<qsizetype> single(stream.size(), 1);
    // The frames have 48, 64 and 48 bytes. The third case cuts at 7, 47, 48 and 78: inside the
    // first block, one byte before the end of the first frame, exactly at its end, and inside the
    // second frame.
    const Case cases[] = {
        {"three frames in one chunk", {}},
        {"1-byte pieces", single},
        {"cut inside blocks", {7, 40, 1, 30}},
        {"cut at the block after a frame", {stream.size() - 16}},
    };
    for (const Case& c : cases) {
        m_consumers.clear();
        LinkPort tcp = makePort(LinkPortKind::Tcp, "[0] ");
        qsizetype at = 0;
        for (const qsizetype piece : c.pieces) {
            receive(tcp, stream.mid(at, piece));
            at += piece;
        }
        // Empty for the 1-byte pieces, which use up the whole stream; an empty chunk must do no
        // harm.
        receive(tcp, stream.mid(at));
        QStringList received;
        for (const auto& command : m_consumers.commands)
            received.append(command.message);
        EXPECT_EQ(received, expected) << c.name;
        EXPECT_EQ(m_consumers.items.size(), 3) << c.name;
        EXPECT_TRUE(tcp.receiveBuffer.isEmpty() && tcp.plainBuffer.isEmpty()) << c.name;
    }

    // The mirror port cuts its stream the same way.
    m_consumers.clear();
    LinkPort mirror = makePort(LinkPortKind::Mirror, "[M] ");
    const QByteArray mirrorStream = frameOf(QStringLiteral("S\tone")) + frameOf(QStringLiteral("A\ttwo"));
    for (const char byte : mirrorStream)
        receive(mirror, QByteArray(1, byte));
    EXPECT_EQ(m_consumers.mirror, (QStringList{QStringLiteral("S\tone"), QStringLiteral("A\ttwo")}));
    EXPECT_TRUE(internalLog().isEmpty()) << internalLog().toStdString();
}

TEST_F(LinkPipelineTest, StreamWithoutValidFramesIsClosedWithOneLineAndBoundedBuffers)
{
    // A frame followed by garbage: the frame counts, the garbage waits.
    LinkPort tcp = makePort(LinkPortKind::Tcp, "[1] ");
    // The 100 bytes stay below the frame limit and could still be the start of a frame, so they
    // are kept and the connection stays open.
    receive(tcp, frameOf(report("AAAAAAAA")) + QByteArray(100, 'x'));
    ASSERT_EQ(m_consumers.commands.size(), 1);
    EXPECT_EQ(tcp.receiveBuffer.size(), 100);
    EXPECT_TRUE(m_consumers.closed.isEmpty());

    // Random bytes in one huge chunk and in small ones: the connection is to
    // be closed once, its buffers never hold more than one frame's limit.
    for (const qsizetype chunkSize : {qsizetype(1024 * 1024), qsizetype(1000)}) {
        TestEnvironment::instance().reset();
        m_consumers.clear();
        LinkPort port = makePort(LinkPortKind::Tcp, "[2] ");
        QRandomGenerator random(7);
        QByteArray chunk(chunkSize, Qt::Uninitialized);
        // Stops at the first close request; without one, a megabyte of noise ends the loop and the
        // check of the closed list fails.
        for (int sent = 0; sent < 1024 * 1024 && m_consumers.closed.isEmpty(); sent += int(chunkSize)) {
            for (char& byte : chunk)
                byte = char(random.bounded(256));
            receive(port, chunk);
            ASSERT_LE(port.receiveBuffer.size(), LinkPipeline::MaxStreamFrameBytes);
            ASSERT_LE(port.plainBuffer.size(), port.receiveBuffer.size());
        }
        EXPECT_EQ(m_consumers.closed, QStringList{QStringLiteral("[2] ")}) << chunkSize;
        EXPECT_EQ(internalLog().count(QStringLiteral("[2] Closing the connection of 10.1.2.3:4000: ")), 1)
            << internalLog().toStdString();
        // The noise is discarded with the close request rather than kept for more data.
        EXPECT_TRUE(port.receiveBuffer.isEmpty());
        EXPECT_EQ(m_consumers.total(), 0);
    }
}

TEST_F(LinkPipelineTest, SendFailuresAreReported)
{
    LinkPort noSocket = makePort(LinkPortKind::Tcp, "[0] ");
    m_pipeline.sendLinkMessage(noSocket, QStringLiteral("x"));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't send answer: ")));

    RecordingSocket socket;
    socket.fail = true;
    LinkPort port = makePort(LinkPortKind::Tcp, "[0] ", &socket);
    TestEnvironment::instance().reset();
    m_pipeline.sendLinkMessage(port, QStringLiteral("x"));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't send answer: connection reset ($2746), Source QTcpSocket")))
        << internalLog().toStdString();

    // A text with " $" could only fail at the receiver: it is not sent.
    socket.fail = false;
    TestEnvironment::instance().reset();
    // The receiver would split at the first mark, take "a" as the message and "b" with the bytes
    // behind it as the checksum, and refuse the frame.
    m_pipeline.sendLinkMessage(port, QStringLiteral("a $b"));
    EXPECT_TRUE(socket.sent.isEmpty());
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't build CRC: ")));

    // A cipher that cannot encrypt sends nothing.
    m_cipher.setMechanism(1);
    TestEnvironment::instance().reset();
    m_pipeline.sendLinkMessage(port, QStringLiteral("x"));
    // An empty cipher text counts as a failure and isn't sent as an empty frame.
    EXPECT_TRUE(socket.sent.isEmpty());
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't encrypt answer: ")));
}

}  // namespace
