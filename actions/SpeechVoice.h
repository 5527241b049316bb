#pragma once

#include <QString>
#include <QStringList>

// The speech voice: espeak-ng with its German and English voices, in the
// order espeak-ng lists them. Speaking is synchronous: the call returns when
// the sentence has been played. The sound device is the one present when
// speech is first used in the process.

// Speaks the text with the voice of that index, rate -10..10 (0 is normal,
// each step about 12 % faster or slower) and volume 0..100. Without a sound
// device, with an index or value outside its range or any other failure:
// reports "Can't Speak" and gives false; the reason goes to reason when given.
bool speak(const QString& text, qint16 voiceIndex, qint16 rate, qint16 volume, QString* reason = nullptr);

// The voice descriptions, each followed by one character with code 0; empty
// (and "Can't get VoiceList" reported) on failure.
QString voiceList();
QStringList voiceDescriptions();

// The list control of the actions dialog, as fillVoiceList sees it.
class VoiceListControl {
public:
    virtual ~VoiceListControl() = default;
    virtual void addItem(const QString& text) = 0;
    virtual int count() const = 0;
    virtual void setLocked(bool locked) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setCurrentIndex(int index) = 0;
};

// Adds every voice description; locks and disables the control when it
// holds fewer than two items; selects item 0.
void fillVoiceList(VoiceListControl& control);

// espeak-ng words per minute for a rate of -10..10.
int speechWordsPerMinute(qint16 rate);
