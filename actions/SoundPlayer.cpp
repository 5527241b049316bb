#include "actions/SoundPlayer.h"

#include "shell/ErrorReport.h"
#include "shell/Files.h"
#include "shell/Language.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Qt's ffmpeg media backend crashes without a sound device; GStreamer does not.
void chooseBackend()
{
    static const bool chosen = [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "gstreamer");
        return true;
    }();
    Q_UNUSED(chosen);
}

QSoundEffect& effect()
{
    // Lives until the application object goes, so an asynchronous sound can finish.
    static QSoundEffect* instance = nullptr;
    if (instance == nullptr) {
        chooseBackend();
        instance = new QSoundEffect(QCoreApplication::instance());
        QObject::connect(instance, &QObject::destroyed, [] { instance = nullptr; });
    }
    return *instance;
}

}  // namespace

bool looksLikeWav(const QByteArray& head)
{
    return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE" && head.contains("fmt ");
}

bool playWavFile(const QString& path, bool wait, QString* reason)
{
    const auto failed = [reason](const QString& german, const QString& english) {
        if (reason != nullptr)
            *reason = translated(german, english);
        return false;
    };
    if (path.isEmpty())
        return failed(QStringLiteral("Es ist keine Sound-Datei angegeben."), QStringLiteral("No sound file is given."));
    if (!fileExists(path)) {
        reportError(QStringLiteral("WAV file ") + path + QStringLiteral(" not found !"));
        return failed(QStringLiteral("Die Datei %1 gibt es nicht.").arg(path), QStringLiteral("The file %1 does not exist.").arg(path));
    }
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
    if (!looksLikeWav(head)) {
        reportError(QStringLiteral("Can't play ") + path);
        return failed(QStringLiteral("%1 ist keine lesbare WAV-Datei.").arg(path), QStringLiteral("%1 is no readable WAV file.").arg(path));
    }
    const qint64 size = file.size();
    file.close();

    QSoundEffect& sound = effect();
    sound.stop();
    sound.setSource(QUrl::fromLocalFile(path));
    sound.play();
    if (!wait)
        return true;

    // Waiting lets other events run until the sound has ended or failed;
    // without a sound device it may never start, so the wait is bounded by
    // the sound's length.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&sound, &QSoundEffect::playingChanged, &loop, [&] {
        if (!sound.isPlaying())
            loop.quit();
    });
    QObject::connect(&sound, &QSoundEffect::statusChanged, &loop, [&] {
        if (sound.status() == QSoundEffect::Error)
            loop.quit();
    });
    limit.start(static_cast<int>(qMin<qint64>(wavDurationMs(head, size), 600000) + 2000));
    if (sound.status() != QSoundEffect::Error)
        loop.exec();
    if (sound.status() == QSoundEffect::Error) {
        reportError(QStringLiteral("Can't play ") + path);
        return failed(QStringLiteral("%1 konnte nicht abgespielt werden.").arg(path), QStringLiteral("%1 could not be played.").arg(path));
    }
    return true;
}

qint64 wavDurationMs(const QByteArray& head, qint64 fileSize)
{
    // Byte rate of the canonical header ("fmt " right after "WAVE").
    if (head.size() < 32 || head.mid(12, 4) != "fmt ")
        return 30000;
    const auto byte = [&head](int i) { return static_cast<quint32>(static_cast<quint8>(head[i])); };
    const quint32 byteRate = byte(28) | byte(29) << 8 | byte(30) << 16 | byte(31) << 24;
    constexpr qint64 CanonicalHeaderSize = 44;
    return byteRate == 0 ? 30000 : qMax<qint64>(0, fileSize - CanonicalHeaderSize) * 1000 / byteRate;
}
