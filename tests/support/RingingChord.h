// A plucked C major chord left to ring, alone or over a recording's floor, and how much of a
// render's energy lies on its notes' harmonics: the decaying sound whose ring-out is most of the
// recording.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/RealFft.h"
#include "tests/support/LoudestSecond.h"

namespace nimbral::test {

// C3, E3, G3 and C4; in two channels C3 and G3 sound on the left, E3 and C4 on the right.
inline const std::vector<double>& chordNotesHz() {
    static const std::vector<double> notes = {130.81, 164.81, 196.00, 261.63};
    return notes;
}

// The chord struck at once and left to ring for `seconds`, peaking at 0.7 (-3 dBFS). Each note
// holds eight harmonics (amplitude 1/h) that die away faster the higher they lie, so that, as a
// recorded guitar chord does, its 100-ms level falls about 10 dB in the first second, 18 dB by
// 2 s, 36 dB by 4 s and 69 dB by 8 s. One channel holds all four notes. Not `ringing`, the same
// chord is held at its first level throughout, as an organ would hold it.
inline std::vector<std::vector<float>> ringingChord(int sampleRate, float seconds, int channels, bool ringing = true) {
    const auto n = static_cast<std::size_t>(static_cast<double>(seconds) * sampleRate);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(n, 0.0f));
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * M_PI);
    const std::vector<double>& notes = chordNotesHz();
    const double attack = 0.003 * sampleRate;
    for (std::size_t note = 0; note < notes.size(); ++note) {
        std::vector<float>& x = out[channels > 1 ? note % 2 : 0];
        for (int h = 1; h <= 8 && h * notes[note] < 0.45 * sampleRate; ++h) {
            const double step = 2.0 * M_PI * h * notes[note] / sampleRate, start = phase(rng);
            // dB per second, as a natural decay per sample.
            const double decay = ringing ? (8.4 + 4.0 * (h - 1)) / (20.0 * std::log10(M_E) * sampleRate) : 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(i);
                const double envelope = std::exp(-decay * t) * std::min(1.0, t / attack);
                x[i] += static_cast<float>(std::sin(start + step * t) * envelope / h);
            }
        }
    }
    float peak = 0.0f;
    for (const auto& x : out)
        for (float v : x) peak = std::max(peak, std::fabs(v));
    for (auto& x : out)
        for (float& v : x) v *= 0.7f / peak;
    return out;
}

// Pink noise (white noise through a -3 dB/octave filter of three poles) at the given RMS: the
// floor a room, a preamp or a microphone leaves in a recording.
inline std::vector<float> floorNoise(std::size_t n, double rmsDb, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    std::vector<float> x(n);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = white(rng);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        const double v = b0 + b1 + b2 + w * 0.1848;
        x[i] = static_cast<float>(v);
        sum += v * v;
    }
    const double rms = n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    const double gain = rms > 0.0 ? std::pow(10.0, rmsDb / 20.0) / rms : 0.0;
    for (float& v : x) v = static_cast<float>(v * gain);
    return x;
}

// The ringing chord of `seconds` (peaking at 0.7, -3 dBFS), struck `lead` seconds into a recording
// of `total` seconds whose floor (pink noise at floorDb RMS, its own in each channel) runs through
// all of it: a chord played after a pause and left to ring, or played at once (lead 0) and left
// to ring out into the room; not `ringing`, held at its first level for `seconds`, then stopped.
inline std::vector<std::vector<float>> chordOverFloor(int sampleRate, float lead, float seconds, float total,
                                                      int channels, double floorDb = -81.0, bool ringing = true) {
    const auto n = static_cast<std::size_t>(static_cast<double>(total) * sampleRate);
    const auto at = static_cast<std::size_t>(static_cast<double>(lead) * sampleRate);
    const auto chord = ringingChord(sampleRate, seconds, channels, ringing);
    std::vector<std::vector<float>> out;
    for (int c = 0; c < channels; ++c) {
        std::vector<float> x = floorNoise(n, floorDb, 17u + static_cast<unsigned>(c));
        const std::vector<float>& notes = chord[static_cast<std::size_t>(c)];
        for (std::size_t i = 0; i < notes.size() && at + i < n; ++i) x[at + i] += notes[i];
        out.push_back(std::move(x));
    }
    return out;
}

// Power spectra of `size`-sample Hann windows overlapping by half, summed over the windows and
// the channels (bins 0 to size / 2).
inline std::vector<double> summedPowerSpectrum(const std::vector<const float*>& channels, int count, int size) {
    RealFft fft(size);
    std::vector<double> power(static_cast<std::size_t>(size) / 2 + 1, 0.0);
    std::vector<float> frame(static_cast<std::size_t>(size) + 2);
    for (const float* x : channels) {
        for (int at = 0; at + size <= count; at += size / 2) {
            for (int k = 0; k < size; ++k)
                frame[static_cast<std::size_t>(k)] =
                    x[at + k] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * k / size));
            fft.forward(frame.data());
            for (std::size_t k = 0; k <= static_cast<std::size_t>(size) / 2; ++k) {
                const double re = frame[2 * k], im = frame[2 * k + 1];
                power[k] += re * re + im * im;
            }
        }
    }
    return power;
}

// Share of the energy between 50 and 2000 Hz that lies within 2.5 bins of a harmonic of the
// fundamentals, from power spectra of 32768-sample Hann windows overlapping by half, summed over
// the channels: how much of a render is the chord rather than a floor raised in its place. Pink
// noise reads about 0.10.
inline double shareNearHarmonics(const std::vector<const float*>& channels, int count, int sampleRate,
                                 const std::vector<double>& fundamentalsHz) {
    constexpr int kSize = 32768;
    const std::vector<double> power = summedPowerSpectrum(channels, count, kSize);
    const double binHz = static_cast<double>(sampleRate) / kSize;
    double total = 0.0, near = 0.0;
    for (int k = 1; k <= kSize / 2; ++k) {
        const double hz = k * binHz;
        if (hz < 50.0 || hz > 2000.0) continue;
        total += power[static_cast<std::size_t>(k)];
        const bool onNote = std::any_of(fundamentalsHz.begin(), fundamentalsHz.end(), [&](double f0) {
            const double h = std::max(1.0, std::round(hz / f0));
            return std::fabs(hz - h * f0) <= 2.5 * binHz;
        });
        if (onNote) near += power[static_cast<std::size_t>(k)];
    }
    return total > 0.0 ? near / total : 0.0;
}

// Share of the energy of the given channels that lies on harmonics of the fundamentals (within
// 1.5 % of each harmonic, at least 6 Hz, at most a quarter of its fundamental): the sound
// rather than a chain's own noise. Spectra of 8192-sample Hann windows overlapping by half.
inline double shareOnHarmonics(const std::vector<const float*>& channels, int count, int sampleRate,
                               const std::vector<double>& fundamentalsHz) {
    constexpr int kSize = 8192;
    const std::vector<double> power = summedPowerSpectrum(channels, count, kSize);
    double total = 0.0, onHarmonics = 0.0;
    for (int k = 1; k <= kSize / 2; ++k) {
        const double hz = static_cast<double>(k) * sampleRate / kSize;
        total += power[static_cast<std::size_t>(k)];
        const bool near = std::any_of(fundamentalsHz.begin(), fundamentalsHz.end(), [hz](double f0) {
            const double h = std::round(hz / f0);
            return h >= 1.0 && std::fabs(hz - h * f0) <= std::min(std::max(0.015 * h * f0, 6.0), 0.25 * f0);
        });
        if (near) onHarmonics += power[static_cast<std::size_t>(k)];
    }
    return total > 0.0 ? onHarmonics / total : 0.0;
}

}  // namespace nimbral::test
