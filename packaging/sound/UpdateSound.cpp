// Writes the notification sound that ships with Talu: a soft two-note chime
// (a rising major third with a bell-like decay), 16-bit mono PCM WAV.
//   talu-update-sound OUTPUT.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int SampleRate = 22050;

struct Note {
    double start;      // seconds
    double frequency;  // Hz
    double length;     // seconds
};

// A bell-like tone: the fundamental with two quieter overtones, a short
// attack against clicks and an exponential fade.
double noteSample(const Note& note, double time)
{
    const double t = time - note.start;
    if (t < 0 || t > note.length)
        return 0;
    const double attack = std::min(1.0, t / 0.008);
    const double fade = std::exp(-t * 6.0) * std::min(1.0, (note.length - t) / 0.02);
    const double phase = 2 * std::numbers::pi * note.frequency * t;
    return attack * fade * (std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase));
}

void putLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const Note notes[] = {{0.0, 659.25, 0.45}, {0.16, 830.61, 0.55}};  // E5, G#5
    const double total = 0.75;
    const auto frames = static_cast<std::uint32_t>(total * SampleRate);

    std::vector<unsigned char> wav;
    const std::uint32_t dataBytes = frames * 2;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    putLittleEndian(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittleEndian(wav, 16, 4);             // format chunk size
    putLittleEndian(wav, 1, 2);              // PCM
    putLittleEndian(wav, 1, 2);              // mono
    putLittleEndian(wav, SampleRate, 4);
    putLittleEndian(wav, SampleRate * 2, 4);  // bytes per second
    putLittleEndian(wav, 2, 2);              // block align
    putLittleEndian(wav, 16, 2);             // bits per sample
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    putLittleEndian(wav, dataBytes, 4);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const double time = double(frame) / SampleRate;
        double value = 0;
        for (const Note& note : notes)
            value += noteSample(note, time);
        // Peaks stay well below full scale: a notice, not an alarm.
        const auto sample = static_cast<std::int16_t>(std::lround(std::clamp(value * 0.3, -1.0, 1.0) * 32767));
        putLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    }

    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(wav.data(), 1, wav.size(), file) != wav.size() || std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
