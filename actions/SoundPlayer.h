#pragma once

#include <QString>

// Plays a WAV file through Qt Multimedia (GStreamer). Without wait the sound
// plays while the program goes on and a new sound replaces one still
// playing. Without a sound device nothing is heard and nothing fails.
// Reports "WAV file <path> not found !" or "Can't play <path>" and gives
// false; true when playback started (or, with wait, ended). The reason of
// a failure, in the user's language, goes to reason when given.
bool playWavFile(const QString& path, bool wait, QString* reason = nullptr);

// Whether the bytes start like a RIFF/WAVE file with a format and a data part.
bool looksLikeWav(const QByteArray& head);

// Playing time of a WAV file by its header's byte rate; 30 s when unknown.
qint64 wavDurationMs(const QByteArray& head, qint64 fileSize);
