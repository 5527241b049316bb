/*
 * Checks sound playback, the voice list, speech and the change actions that use them, judging by
 * return values and by counts of lines in the "Internal" log. Before the first test a global
 * environment tries to start a private sound server, and its running flag decides whether the
 * speech test runs or is skipped. The fixture resets the shared test environment before each test,
 * which the exact log counts depend on. The sound files are built in memory and written to
 * temporary folders.
 */
#include "ActionsTestSupport.h"

#include "actions/ChangeActionRunner.h"
#include "actions/EnvironmentVariables.h"
#include "actions/SoundPlayer.h"
#include "actions/SpeechVoice.h"
#include "register/DeviceTable.h"
#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Settings.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 16-bit mono PCM WAV file of the given length, a quiet tone.
QByteArray makeWav(int milliseconds)
{
    const quint32 rate = 8000;
    // Multiplying before dividing keeps lengths below a second: 150 ms gives 8000 * 150 / 1000 =
    // 1200 samples, or 2400 bytes. The 32-bit product would wrap above 536870 ms.
    const quint32 samples = rate * static_cast<quint32>(milliseconds) / 1000;
    QByteArray data;
    for (quint32 i = 0; i < samples; ++i) {
        // The sign flips every 10 samples, so one period is 20 samples, a 400 Hz square wave at
        // this rate.
        const qint16 v = static_cast<qint16>((i / 10) % 2 == 0 ? 2000 : -2000);
        data.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
    }
    // WAV numbers are little-endian; shifting the bytes out one by one gives that order on any
    // host.
    auto u32 = [](quint32 v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return b;
    };
    auto u16 = [](quint16 v) { return QByteArray().append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8)); };
    // The RIFF size leaves out its own first 8 bytes, hence 36 for the rest of the 44-byte header
    // plus the data: 2436 for 150 ms.
    QByteArray wav = "RIFF" + u32(36 + static_cast<quint32>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1)
                     + u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<quint32>(data.size()));
    return wav + data;
}

QString internalLog() { return TestEnvironment::instance().readLog(QStringLiteral("Internal")); }

// A PulseAudio server with a null sink in the test's runtime folder for the
// whole test program, so sound and speech have a device to play to (speech
// picks its device once per process).
class NullSink final : public testing::Environment {
public:
    static bool running() { return s_running; }

    void SetUp() override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty())
            return;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Without the default script only these two modules load. The server must stay in the
        // foreground, or QProcess would lose the process it has to stop, and must not exit while
        // no client is connected.
        m_process.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                  QStringLiteral("--load=module-null-sink"),
                                  QStringLiteral("--load=module-native-protocol-unix")});
        const QString socket = TestEnvironment::instance().runtimeDir() + QStringLiteral("/pulse/native");
        // A started process does not accept clients yet, so the socket file is awaited as well,
        // for up to 10 seconds.
        s_running = m_process.waitForStarted() && waitUntil([&] { return QFile::exists(socket); }, 10000);
    }
    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            // Also reaps the process after a kill, so that m_process is not destroyed while its
            // child still runs.
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    static inline bool s_running = false;
};
// Registered during static initialisation, before the tests run; googletest takes ownership, so
// nothing here may delete it.
[[maybe_unused]] testing::Environment* const nullSink = testing::AddGlobalTestEnvironment(new NullSink);

class SoundAndSpeechTest : public testing::Test {
protected:
    void SetUp() override { TestEnvironment::instance().reset(); }
};

TEST_F(SoundAndSpeechTest, AWavFileIsPlayedAndBadFilesAreReported)
{
    QTemporaryDir dir;
    const QString wav = dir.path() + QStringLiteral("/beep.wav");
    ASSERT_TRUE(writeAll(wav, makeWav(150)));
    // The first 64 bytes hold the header and a little data, so the length must come from the
    // header and the full size passed beside it (2444 bytes).
    EXPECT_EQ(wavDurationMs(makeWav(150).left(64), makeWav(150).size()), 150);

    // Into the null sink, or without a device at all: nobody hears it.
    EXPECT_TRUE(playWavFile(wav, false));
    EXPECT_TRUE(playWavFile(wav, true));

    const QString missing = dir.path() + QStringLiteral("/none.wav");
    EXPECT_FALSE(playWavFile(missing, false));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("WAV file ") + missing + QStringLiteral(" not found !")));
    EXPECT_FALSE(playWavFile(QString(), false));

    const QString text = dir.path() + QStringLiteral("/text.wav");
    ASSERT_TRUE(writeAll(text, "no sound here"));
    EXPECT_FALSE(playWavFile(text, false));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't play ") + text));
}

TEST_F(SoundAndSpeechTest, GermanAndEnglishVoicesAreOfferedAndFillTheList)
{
    const QStringList voices = voiceDescriptions();
    EXPECT_TRUE(voices.contains(QStringLiteral("German")));
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [](const QString& v) { return v.startsWith(QStringLiteral("English")); }));
    // Each description ends with a NUL, the last one too: join() only puts them between entries,
    // so one more is added.
    EXPECT_EQ(voiceList(), voices.join(QChar(0)) + QChar(0));

    // The members start with the opposite of what is expected, so the checks below pass only if
    // fillVoiceList really set them.
    struct Combo final : VoiceListControl {
        QStringList items;
        bool locked = true;
        bool enabled = false;
        int current = -1;
        void addItem(const QString& text) override { items << text; }
        int count() const override { return static_cast<int>(items.size()); }
        void setLocked(bool l) override { locked = l; }
        void setEnabled(bool e) override { enabled = e; }
        void setCurrentIndex(int i) override { current = i; }
    } combo;
    fillVoiceList(combo);
    EXPECT_EQ(combo.items, voices);
    EXPECT_FALSE(combo.locked);
    EXPECT_TRUE(combo.enabled);
    EXPECT_EQ(combo.current, 0);

    EXPECT_GT(speechWordsPerMinute(10), speechWordsPerMinute(0));
    EXPECT_LT(speechWordsPerMinute(-10), speechWordsPerMinute(0));
}

TEST_F(SoundAndSpeechTest, SpeechNeedsAValidVoice)
{
    if (!NullSink::running())
        GTEST_SKIP() << "no pulseaudio for a null sink";
    EXPECT_TRUE(speak(QStringLiteral("Die Anlage Größe hat eine neue IP-Adresse."), 0, 5, 50));
    // Voices are numbered from 0, so the list's size is the first invalid number.
    EXPECT_FALSE(speak(QStringLiteral("x"), static_cast<qint16>(voiceDescriptions().size()), 0, 100));
    EXPECT_FALSE(speak(QStringLiteral("x"), -1, 0, 100));
    EXPECT_FALSE(speak(QStringLiteral("x"), 0, 11, 100));
    // Each of the three refused calls logs one line and the successful one logs none.
    EXPECT_EQ(internalLog().count(QStringLiteral("Can't Speak")), 3);
}

TEST_F(SoundAndSpeechTest, RowsFromTheDatabaseStayQuietAndAFailingSoundStopsNothing)
{
    QTemporaryDir dir;
    writeRawText(QStringLiteral("Actions"), QStringLiteral("SystemEnvironmentFile"),
                      dir.path() + QStringLiteral("/env.conf"));
    HeadlessFrontend frontend;
    installFrontend(&frontend);
    DeviceTable table;
    ChangeActionRunner runner(table);
    ActionSettings settings = defaultActionSettings();
    settings.beep = true;
    settings.playSound = true;
    settings.soundFile = dir.path() + QStringLiteral("/missing.wav");
    settings.speak = true;
    // Out of range on purpose: speech fails with or without a sound device, so this test needs no
    // skip.
    settings.voice = 999;
    settings.updateEnvVars = true;
    runner.setSettings(settings);

    EXPECT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("FromDb")), true));
    runner.runPendingActions();
    EXPECT_EQ(runner.beepCount(), 0);
    // The sound file is missing, so an attempt to play it would have left this text in the log.
    EXPECT_FALSE(internalLog().contains(QStringLiteral("not found")));
    EXPECT_EQ(environmentFileValue(QString::fromUtf8(readAll(dir.path() + QStringLiteral("/env.conf"))),
                                   QStringLiteral("FromDb")),
              QStringLiteral("10.0.0.7"));

    // The same entry twice: a repeat is not suppressed, and the counts below are therefore 2.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("2"), QStringLiteral("Live")), false));
    EXPECT_EQ(runner.beepCount(), 2);
    EXPECT_EQ(internalLog().count(QStringLiteral("WAV file ") + settings.soundFile + QStringLiteral(" not found !")), 2);
    // Speech was still tried after the sound had failed, in both rounds.
    EXPECT_EQ(internalLog().count(QStringLiteral("Can't Speak")), 2);
    EXPECT_EQ(frontend.messageCount(), 0);
    // The frontend is a local object, so it must be uninstalled before it goes out of scope; an
    // ASSERT added above could return early and leave a dangling pointer.
    installFrontend(nullptr);
}

}  // namespace
