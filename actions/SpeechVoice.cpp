#include "actions/SpeechVoice.h"

#include "shell/ErrorReport.h"

#include <espeak-ng/speak_lib.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Looks at the first language of the voice only and compares two letters, so "en-gb" passes as
// well as "en".
bool isOfferedLanguage(const espeak_VOICE* voice)
{
    // languages: a priority byte, then the language name (several may follow).
    if (voice == nullptr || voice->languages == nullptr)
        return false;
    const char* language = voice->languages + 1;
    return std::strncmp(language, "de", 2) == 0 || std::strncmp(language, "en", 2) == 0;
}

// espeak-ng is set up once per process and kept: ending and starting it
// again hangs in this version. The sound device is picked at that moment.
bool speechReady()
{
    // espeak_Initialize gives the sample rate, or a negative code on failure, hence the test for >
    // 0. A failure is kept too: later calls do not try again.
    static const bool ready = espeak_Initialize(AUDIO_OUTPUT_SYNCH_PLAYBACK, 0, nullptr, 0) > 0;
    return ready;
}

std::vector<const espeak_VOICE*> offeredVoices()
{
    // The pointers refer to espeak-ng's own voice data, so nothing is freed here. Without speech
    // the result is empty.
    std::vector<const espeak_VOICE*> result;
    const espeak_VOICE** list = speechReady() ? espeak_ListVoices(nullptr) : nullptr;
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        if (isOfferedLanguage(list[i]))
            result.push_back(list[i]);
    }
    return result;
}

Error espeakError(int code, const char* what)
{
    return Error{code, QString::fromLatin1(what), QStringLiteral("espeak-ng")};
}

Status synthesize(const QString& text, qint16 voiceIndex, qint16 rate, qint16 volume)
{
    if (rate < -10 || rate > 10 || volume < 0 || volume > 100)
        return espeakError(EE_INTERNAL_ERROR, "Rate or volume out of range");
    const std::vector<const espeak_VOICE*> voices = offeredVoices();
    if (!speechReady())
        return espeakError(EE_INTERNAL_ERROR, "Speech cannot be initialised");
    if (voiceIndex < 0 || static_cast<std::size_t>(voiceIndex) >= voices.size())
        return espeakError(EE_NOT_FOUND, "No voice with this index");
    if (espeak_SetVoiceByName(voices[static_cast<std::size_t>(voiceIndex)]->name) != EE_OK)
        return espeakError(EE_NOT_FOUND, "Voice cannot be selected");
    espeak_SetParameter(espeakRATE, speechWordsPerMinute(rate), 0);
    espeak_SetParameter(espeakVOLUME, volume, 0);
    const QByteArray utf8 = text.toUtf8();
    const espeak_ERROR synth = espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER,
                                            0, espeakCHARS_UTF8, nullptr, nullptr);
    // Without a sound device the synthesis itself fails.
    if (synth != EE_OK || espeak_Synchronize() != EE_OK)
        return espeakError(synth, "No sound device");
    return {};
}

}  // namespace

int speechWordsPerMinute(qint16 rate)
{
    // espeak-ng's normal rate is 175 words per minute; ten steps triple or
    // third it, within espeak-ng's range of 80 to 450.
    const double wpm = espeakRATE_NORMAL * std::pow(3.0, rate / 10.0);
    return qBound(80, static_cast<int>(std::lround(wpm)), 450);
}

bool speak(const QString& text, qint16 voiceIndex, qint16 rate, qint16 volume, QString* reason)
{
    const Status spoken = synthesize(text, voiceIndex, rate, volume);
    if (!spoken)
        reportFailure(QStringLiteral("Can't Speak"), spoken.error());
    if (!spoken && reason != nullptr)
        *reason = spoken.error().message;
    return spoken.ok();
}

QStringList voiceDescriptions()
{
    QStringList names;
    for (const espeak_VOICE* voice : offeredVoices())
        names << QString::fromUtf8(voice->name);
    return names;
}

QString voiceList()
{
    const QStringList names = voiceDescriptions();
    if (names.isEmpty()) {
        reportFailure(QStringLiteral("Can't get VoiceList"), espeakError(EE_INTERNAL_ERROR, "No speech voices"));
        return {};
    }
    QString list;
    for (const QString& name : names)
        list += name + QChar(0);
    return list;
}

void fillVoiceList(VoiceListControl& control)
{
    const QString list = voiceList();
    QStringList items = list.split(QChar(0));
    items.removeLast();  // after the last terminator (or the empty list)
    for (const QString& item : items)
        control.addItem(item);
    const bool locked = control.count() < 2;
    control.setLocked(locked);
    control.setEnabled(!locked);
    control.setCurrentIndex(0);
}
