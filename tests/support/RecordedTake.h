// A recorded take as people bring one: a pitched sound (a ringing chord, plucked notes, a sung
// phrase, a phrase with a quiet passage, a held pad or a single hit) somewhere in the room it was
// recorded in, over that room's floor (noise, mains hum, distant voices, traffic or bare dither), now
// and then with the recorder's button clicks, digital silence or an editor's fades. Everything is
// drawn from a seed, so a failing take can be drawn again; the length band is drawn first so that
// short takes and long mostly-room ones are all well represented. Also what a Dreamscape render of a
// take is held to: the target level, and for the ids that keep harmonics, the sound rather than the
// room.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "generation/StyleCatalog.h"
#include "tests/support/HoldingIds.h"
#include "tests/support/LoudestSecond.h"

namespace nimbral::test {

struct RecordedTake {
    std::vector<std::vector<float>> channels;
    // The take made without its room: the sound at the take's gain, under its fades, in its place,
    // and digital silence elsewhere (no floor, clicks, dither or dropouts). What a render of the sound
    // itself is measured on, however close to the sound the floor lies: loaded as it stands, silence
    // and all, as a person's file of the sound alone would be.
    std::vector<std::vector<float>> soundAlone;
    int sampleRate = 44100;
    // The sound with a little of its room, as a person would keep it: samples [keptFirst, keptEnd).
    std::size_t keptFirst = 0, keptEnd = 0;
    std::size_t unfadedFirst = 0, unfadedEnd = 0;  // the samples no fade touches
    std::vector<double> fundamentalsHz;  // the sound's own pitches, for shareNearHarmonics
    std::string description;             // what was drawn, for failure messages and bench rows

    std::size_t length() const { return channels.empty() ? 0 : channels.front().size(); }
    double seconds() const { return static_cast<double>(length()) / sampleRate; }
    std::vector<std::vector<float>> kept() const {
        std::vector<std::vector<float>> out;
        for (const auto& x : channels)
            out.emplace_back(x.begin() + static_cast<std::ptrdiff_t>(keptFirst),
                             x.begin() + static_cast<std::ptrdiff_t>(keptEnd));
        return out;
    }
};

// Which takes are drawn: floors 35 to 80 dB under the sound (the takes the figures in docs/loudness.md
// were first measured on, drawn sample for sample as then), or 20 to 80 dB under, a third of them 20
// to 30 dB under (a loud room, or a recorder left far from the sound), with traffic besides.
enum class TakeFamily { kFloorsFrom35Db, kFloorsFrom20Db };

// The takes' length bands, in seconds: [lower, upper).
inline constexpr double kTakeBands[][2] = {{0.3, 3.0}, {3.0, 10.0}, {10.0, 30.0}, {30.0, 60.0}, {60.0, 110.0}};

namespace take_detail {

// Noise for floors, quicker than the Mersenne twister over minutes of samples; seeded from it.
struct FastNoise {
    std::uint64_t s;
    explicit FastNoise(std::mt19937& rng) : s(static_cast<std::uint64_t>(rng()) << 32) { s |= rng() | 1u; }
    double next() {  // uniform in [-1, 1)
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<double>(s >> 11) * 0x1.0p-52 - 1.0;
    }
};

inline double uniform(std::mt19937& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}
inline int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
inline bool chance(std::mt19937& rng, double p) { return uniform(rng, 0.0, 1.0) < p; }
inline std::size_t samples(double seconds, int rate) {
    return static_cast<std::size_t>(std::max(0.0, seconds) * rate + 0.5);
}

inline std::string format(const char* f, double a, double b = 0.0, double c = 0.0) {
    char text[160];
    std::snprintf(text, sizeof text, f, a, b, c);
    return text;
}

// A tone of `hz` added from `at` for `n` samples: amplitude `amp`, falling `decayDbPerS`, rising
// over `attack` samples and falling to nothing over the last `release`; `shape`, when given,
// multiplies it from `at` on. A rotating phasor: a 100-s take holds millions of samples per tone.
inline void addTone(std::vector<float>& x, std::size_t at, std::size_t n, double hz, double amp, double phase,
                    double decayDbPerS, double attack, double release, int rate,
                    const std::vector<float>* shape = nullptr) {
    if (hz >= 0.45 * rate || at >= x.size()) return;
    n = std::min(n, x.size() - at);
    const double w = 2.0 * M_PI * hz / rate, r = std::pow(10.0, -decayDbPerS / (20.0 * rate));
    const double cr = r * std::cos(w), ci = r * std::sin(w);
    double re = amp * std::cos(phase), im = amp * std::sin(phase);
    for (std::size_t i = 0; i < n; ++i) {
        double env = 1.0;
        if (static_cast<double>(i) < attack) env = static_cast<double>(i) / attack;
        if (static_cast<double>(n - i) < release) env *= static_cast<double>(n - i) / release;
        if (shape != nullptr) env *= (*shape)[i];
        x[at + i] += static_cast<float>(im * env);
        const double nre = re * cr - im * ci;
        im = re * ci + im * cr;
        re = nre;
        if ((i & 1023u) == 0 && re * re + im * im < 1e-14) break;  // 140 dB down: nothing left to hear
    }
}

// A note of harmonics (amplitude about 1/h, each a little off), the higher ones dying faster.
inline void addNote(std::vector<float>& x, std::mt19937& rng, std::size_t at, std::size_t n, double f0, double amp,
                    double decayDbPerS, double attack, double release, int rate, double tilt = 1.0,
                    const std::vector<float>* shape = nullptr) {
    for (int h = 1; h <= 20 && h * f0 < std::min(4000.0, 0.45 * rate); ++h) {
        const double a = amp / std::pow(h, tilt) * std::pow(10.0, uniform(rng, -4.0, 2.0) / 20.0);
        addTone(x, at, n, h * f0, a, uniform(rng, 0.0, 2.0 * M_PI), decayDbPerS * (1.0 + 0.45 * (h - 1)), attack,
                release, rate, shape);
    }
}

// Pitches of a chord on a root between 80 and 200 Hz, none above 400 Hz.
inline std::vector<double> chordPitches(std::mt19937& rng, int most) {
    static const std::vector<std::vector<int>> chords = {{0, 4, 7},     {0, 3, 7},  {0, 4, 7, 12}, {0, 3, 7, 10},
                                                         {0, 5, 7},     {0, 7, 12}, {0, 4, 7, 11}, {0, 2, 7},
                                                         {0, 4, 7, 14}, {0, 3, 10}};
    const double root = uniform(rng, 80.0, 200.0);
    std::vector<double> pitches;
    for (const int s : chords[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(chords.size()) - 1))]) {
        const double hz = root * std::pow(2.0, s / 12.0);
        if (hz <= 400.0 && static_cast<int>(pitches.size()) < most) pitches.push_back(hz);
    }
    return pitches;
}

inline std::string hzList(const std::vector<double>& pitches) {
    std::string text;
    for (const double hz : pitches) text += (text.empty() ? "" : "/") + format("%.1f", hz);
    return text + " Hz";
}

// The sound alone, before its room: its channels (one, or two with a note to each side), pitches
// and, for a phrase with a quiet passage, where that passage lies.
struct Sound {
    std::vector<std::vector<float>> channels;
    std::vector<double> pitches;
    std::string what;
    std::size_t quietFirst = 0, quietEnd = 0;
};

enum Kind { kChord, kPlucks, kSyllables, kQuietPassage, kPad, kHit, kKinds };
// Shortest and longest each kind of sound is drawn.
inline constexpr double kKindSeconds[kKinds][2] = {{1.0, 14.0}, {4.0, 18.0}, {1.0, 12.0},
                                                   {4.0, 16.0}, {3.0, 20.0}, {0.3, 2.0}};

inline Sound ringingChordSound(std::mt19937& rng, int rate, double seconds, int sides) {
    Sound s{
        std::vector<std::vector<float>>(static_cast<std::size_t>(sides), std::vector<float>(samples(seconds, rate))),
        chordPitches(rng, 4), "", 0, 0};
    // The fundamental falls 45 to 70 dB over the ring, as a struck chord's does by its end.
    const double decay = uniform(rng, 45.0, 70.0) / seconds;
    for (std::size_t k = 0; k < s.pitches.size(); ++k) {
        const std::size_t strum = samples(uniform(rng, 0.0, 0.03), rate);
        auto& x = s.channels[k % s.channels.size()];
        addNote(x, rng, strum, x.size() - strum, s.pitches[k], uniform(rng, 0.6, 1.0), decay, 0.003 * rate, 0.02 * rate,
                rate);
    }
    s.what = "ringing chord " + hzList(s.pitches);
    return s;
}

// Notes struck one by one with room between them.
inline Sound pluckedNotesSound(std::mt19937& rng, int rate, double seconds) {
    Sound s{{}, chordPitches(rng, 4), "", 0, 0};
    struct Note {
        double at, length, hz;
    };
    std::vector<Note> notes;
    double t = 0.0;
    const int count = pick(rng, 3, 5);
    for (int k = 0; k < count; ++k) {
        const double length = uniform(rng, 0.8, 2.0);
        notes.push_back(
            {t, length, s.pitches[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(s.pitches.size()) - 1))]});
        t += length + (k + 1 < count ? uniform(rng, 0.8, 2.0) : 0.0);
    }
    const double scale = std::clamp(seconds / t, 0.5, 2.0);
    s.channels.assign(1, std::vector<float>(samples(t * scale, rate)));
    std::vector<double> used;
    for (const Note& n : notes) {
        addNote(s.channels[0], rng, samples(n.at * scale, rate), samples(n.length * scale, rate), n.hz,
                uniform(rng, 0.5, 1.0), 55.0 / (n.length * scale), 0.002 * rate, 0.02 * rate, rate);
        if (std::find(used.begin(), used.end(), n.hz) == used.end()) used.push_back(n.hz);
    }
    s.pitches = used;
    s.what = format("%.0f plucked notes with room between, ", count) + hzList(s.pitches);
    return s;
}

// Sung syllables, steady in pitch, on vowels' formants, in words with pauses between them.
inline Sound syllablePhraseSound(std::mt19937& rng, int rate, double seconds) {
    static const double vowels[][2] = {{750, 1200}, {450, 1900}, {300, 2300}, {450, 850}, {320, 800}};
    const double base = uniform(rng, 90.0, 250.0);
    std::vector<double> pitches = {base};
    for (const int step : {2, 3, 5, 7, -2, -3}) {
        const double hz = base * std::pow(2.0, step / 12.0);
        if (pitches.size() < 3 && hz >= 80.0 && hz <= 400.0 && chance(rng, 0.4)) pitches.push_back(hz);
    }
    struct Syllable {
        double at, length, hz;
        int vowel;
        bool consonant;
    };
    std::vector<Syllable> syllables;
    double t = 0.0;
    while (syllables.empty() || t < seconds) {
        const int count = pick(rng, 1, 4);
        for (int k = 0; k < count; ++k) {
            const double length = uniform(rng, 0.12, 0.45);
            syllables.push_back({t, length,
                                 pitches[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(pitches.size()) - 1))],
                                 pick(rng, 0, 4), chance(rng, 0.4)});
            t += length + uniform(rng, 0.02, 0.08);
        }
        t += uniform(rng, 0.2, 1.5);
    }
    // Words end where the phrase ends.
    while (syllables.size() > 1 && syllables.back().at + syllables.back().length > seconds) syllables.pop_back();
    const double end = syllables.back().at + syllables.back().length;
    Sound s{{std::vector<float>(samples(end, rate))}, {}, "", 0, 0};
    FastNoise noise(rng);
    for (const Syllable& y : syllables) {
        const std::size_t at = samples(y.at, rate), n = samples(y.length, rate);
        const double f1 = vowels[y.vowel][0], f2 = vowels[y.vowel][1], amp = uniform(rng, 0.6, 1.0);
        for (int h = 1; h * y.hz < std::min(3500.0, 0.45 * rate); ++h) {
            const double f = h * y.hz;
            const double formants = 0.08 + std::exp(-std::pow((f - f1) / (0.25 * f1 + 60.0), 2.0)) +
                                    0.7 * std::exp(-std::pow((f - f2) / 200.0, 2.0)) +
                                    0.3 * std::exp(-std::pow((f - 2600.0) / 300.0, 2.0));
            addTone(s.channels[0], at, n, f, amp * formants / std::sqrt(h), uniform(rng, 0.0, 2.0 * M_PI), 3.0,
                    0.025 * rate, 0.05 * rate, rate);
        }
        if (y.consonant) {  // a short hiss before the vowel, mostly above the voice
            const std::size_t m = std::min(at, samples(uniform(rng, 0.02, 0.05), rate));
            double last = 0.0;
            for (std::size_t i = 0; i < m; ++i) {
                const double w = noise.next();
                s.channels[0][at - m + i] += static_cast<float>(0.15 * amp * (w - last) * std::sin(M_PI * i / m));
                last = w;
            }
        }
        if (std::find(s.pitches.begin(), s.pitches.end(), y.hz) == s.pitches.end()) s.pitches.push_back(y.hz);
    }
    s.what = format("sung phrase of %.0f syllables, ", static_cast<double>(syllables.size())) + hzList(s.pitches);
    return s;
}

// Loud notes, a passage 30 to 40 dB under them, and now and then loud notes again.
inline Sound quietPassageSound(std::mt19937& rng, int rate, double seconds) {
    Sound s{{}, chordPitches(rng, 4), "", 0, 0};
    const double underDb = uniform(rng, 30.0, 40.0);
    struct Note {
        double at, length, hz, amp;
    };
    std::vector<Note> notes;
    const auto anyPitch = [&] {
        return s.pitches[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(s.pitches.size()) - 1))];
    };
    double t = 0.0;
    const auto loudNotes = [&](int count) {
        for (int k = 0; k < count; ++k) {
            const double length = uniform(rng, 0.6, 1.5);
            notes.push_back({t, length, anyPitch(), uniform(rng, 0.7, 1.0)});
            t += length + uniform(rng, 0.0, 0.4);
        }
    };
    loudNotes(pick(rng, 1, 3));
    const double quietFirst = t;
    const double quietLength = uniform(rng, 2.0, 6.0);
    while (t < quietFirst + quietLength) {
        const double length = std::min(uniform(rng, 0.8, 2.0), quietFirst + quietLength - t);
        notes.push_back({t, length, anyPitch(), std::pow(10.0, -underDb / 20.0) * uniform(rng, 0.7, 1.0)});
        t += length;
    }
    const double quietEnd = t;
    const bool again = chance(rng, 0.5);
    if (again) loudNotes(pick(rng, 1, 2));
    const double scale = std::clamp(seconds / t, 0.5, 2.0);
    s.channels.assign(1, std::vector<float>(samples(t * scale, rate)));
    for (const Note& n : notes)
        addNote(s.channels[0], rng, samples(n.at * scale, rate), samples(n.length * scale, rate), n.hz, n.amp,
                50.0 / (n.length * scale), 0.003 * rate, 0.02 * rate, rate);
    s.quietFirst = samples(quietFirst * scale, rate);
    s.quietEnd = samples(quietEnd * scale, rate);
    s.what = format("phrase with a passage %.0f dB under ", underDb) + (again ? "in its midst, " : "at its end, ") +
             hzList(s.pitches);
    return s;
}

// A chord held for seconds, its notes swelling slowly, one note to a side in two channels.
inline Sound heldPadSound(std::mt19937& rng, int rate, double seconds, int sides) {
    std::vector<double> pitches = chordPitches(rng, 5);
    if (pitches.size() < 3 && pitches.front() * 2.0 <= 400.0) pitches.push_back(pitches.front() * 2.0);
    const std::size_t n = samples(seconds, rate);
    Sound s{std::vector<std::vector<float>>(static_cast<std::size_t>(sides), std::vector<float>(n)), pitches, "", 0, 0};
    const double attack = std::min(uniform(rng, 0.3, 1.5), seconds / 3.0) * rate;
    const double release = std::min(uniform(rng, 0.5, 2.0), seconds / 3.0) * rate;
    std::vector<float> swell(n);
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        const double depth = uniform(rng, 0.1, 0.4), hz = uniform(rng, 0.05, 0.3), phase = uniform(rng, 0.0, 6.3);
        for (std::size_t i = 0; i < n; ++i)
            swell[i] = static_cast<float>(1.0 - depth * (0.5 + 0.5 * std::sin(phase + 2.0 * M_PI * hz * i / rate)));
        addNote(s.channels[k % s.channels.size()], rng, 0, n, pitches[k], uniform(rng, 0.5, 1.0), 0.0, attack, release,
                rate, 1.3, &swell);
    }
    s.what = "held pad " + hzList(pitches);
    return s;
}

// A single struck note (or two), sharp at first and dying within seconds.
inline Sound pitchedHitSound(std::mt19937& rng, int rate, double seconds) {
    std::vector<double> pitches = chordPitches(rng, chance(rng, 0.3) ? 2 : 1);
    Sound s{{std::vector<float>(samples(seconds, rate))}, pitches, "", 0, 0};
    for (const double hz : pitches)
        addNote(s.channels[0], rng, 0, s.channels[0].size(), hz, 1.0, 60.0 / seconds, 0.001 * rate, 0.01 * rate, rate);
    FastNoise noise(rng);
    const std::size_t strike = std::min(s.channels[0].size(), samples(0.005, rate));
    for (std::size_t i = 0; i < strike; ++i)
        s.channels[0][i] += static_cast<float>(0.3 * noise.next() * (1.0 - static_cast<double>(i) / strike));
    s.what = "pitched hit " + hzList(pitches);
    return s;
}

// Whether no harmonic of a hum up to 2 kHz lies within 6 Hz of a harmonic of the sound's pitches.
inline bool humClear(double hum, int harmonics, const std::vector<double>& pitches) {
    for (int k = 1; k <= harmonics && k * hum <= 2000.0; ++k)
        for (const double f0 : pitches)
            for (int h = 1; h * f0 <= 2006.0; ++h)
                if (std::fabs(k * hum - h * f0) < 6.0) return false;
    return true;
}

enum Floor { kPink, kWhite, kBrown, kHum, kVoices, kTraffic };

// One channel's floor at its own level (scaled later): noise of a colour, a hum, far-off voices, or
// traffic (a road's rumble with its tyres' hiss `hissUnderDb` under it).
inline std::vector<float> floorOf(Floor type, std::size_t n, int rate, std::mt19937& rng, double humHz,
                                  int humHarmonics, double hissUnderDb = 30.0) {
    std::vector<float> x(n);
    FastNoise noise(rng);
    if (type == kPink) {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        for (float& v : x) {
            const double w = noise.next();
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            v = static_cast<float>(b0 + b1 + b2 + w * 0.1848);
        }
    } else if (type == kWhite) {
        for (float& v : x) v = static_cast<float>(noise.next());
    } else if (type == kBrown || type == kTraffic) {
        double b = 0.0, power = 0.0;
        for (float& v : x) {
            v = static_cast<float>(b = 0.995 * b + 0.1 * noise.next());
            power += b * b;
        }
        if (type == kTraffic && n > 0) {
            // White noise reads sqrt(1/3) RMS; the hiss lies hissUnderDb under the rumble's RMS.
            const double hiss = std::sqrt(3.0 * power / static_cast<double>(n)) * std::pow(10.0, -hissUnderDb / 20.0);
            for (float& v : x) v += static_cast<float>(hiss * noise.next());
        }
    } else if (type == kHum) {
        for (int k = 1; k <= humHarmonics; ++k) {
            const double amp = k == 1 ? 1.0 : uniform(rng, 0.1, k % 2 ? 0.7 : 0.3);
            addTone(x, 0, n, k * humHz, amp, uniform(rng, 0.0, 2.0 * M_PI), 0.0, 0.0, 0.0, rate);
        }
        for (float& v : x) v += static_cast<float>(0.02 * noise.next());  // the line's own hiss, far under it
    } else {
        // Several voices far off: bursts of noise on a vowel's formant, the whole dulled by distance.
        const int voices = pick(rng, 3, 6);
        for (int v = 0; v < voices; ++v) {
            const double level = uniform(rng, 0.3, 1.0);
            double t = uniform(rng, 0.0, 0.5) * rate;
            while (t < static_cast<double>(n)) {
                const std::size_t at = static_cast<std::size_t>(t), m = samples(uniform(rng, 0.08, 0.35), rate);
                const double f = uniform(rng, 300.0, 1200.0), bw = uniform(rng, 150.0, 300.0);
                const double r = std::exp(-M_PI * bw / rate), a1 = -2.0 * r * std::cos(2.0 * M_PI * f / rate);
                double y1 = 0.0, y2 = 0.0;
                for (std::size_t i = 0; i < m && at + i < n; ++i) {
                    const double y = (1.0 - r) * noise.next() - a1 * y1 - r * r * y2;
                    y2 = y1;
                    y1 = y;
                    x[at + i] += static_cast<float>(level * y * std::sin(M_PI * static_cast<double>(i) / m));
                }
                t += static_cast<double>(m) + uniform(rng, 0.05, chance(rng, 0.15) ? 2.0 : 0.6) * rate;
            }
        }
        const double c = std::exp(-2.0 * M_PI * uniform(rng, 800.0, 2000.0) / rate);
        double l1 = 0.0, l2 = 0.0;
        for (float& v : x) {
            l1 = (1.0 - c) * v + c * l1;
            l2 = (1.0 - c) * l1 + c * l2;
            v = static_cast<float>(l2);
        }
    }
    return x;
}

}  // namespace take_detail

// The take of a seed. The two families draw the same sound, length and place for a seed; their
// floors differ where the levels are drawn, and so (through the draws that follow) may all the rest.
inline RecordedTake drawRecordedTake(std::uint32_t seed, TakeFamily family = TakeFamily::kFloorsFrom20Db) {
    using namespace take_detail;
    std::mt19937 rng(seed);
    RecordedTake take;
    static const int rates[] = {22050, 32000, 44100, 48000};
    take.sampleRate = rates[pick(rng, 0, 3)];
    const int rate = take.sampleRate;
    const int channels = chance(rng, 0.5) ? 2 : 1;

    // The band first, then a sound that fits in it, then the room around it.
    const int band = pick(rng, 0, 4);
    const double bandLo = kTakeBands[band][0], bandHi = kTakeBands[band][1];
    std::vector<int> kinds;
    for (int k = 0; k < kKinds; ++k)
        if (kKindSeconds[k][0] + 0.5 <= bandHi) kinds.push_back(k);
    const int kind = kinds[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(kinds.size()) - 1))];
    const double wanted = uniform(rng, kKindSeconds[kind][0], std::min(kKindSeconds[kind][1], bandHi));
    // Two channels hold a chord's notes one to a side, or the same sound with slight differences.
    const bool split = channels == 2 && (kind == kChord || kind == kPad) && chance(rng, 0.5);
    Sound sound;
    switch (kind) {
        case kChord: sound = ringingChordSound(rng, rate, wanted, split ? 2 : 1); break;
        case kPlucks: sound = pluckedNotesSound(rng, rate, wanted); break;
        case kSyllables: sound = syllablePhraseSound(rng, rate, wanted); break;
        case kQuietPassage: sound = quietPassageSound(rng, rate, wanted); break;
        case kPad: sound = heldPadSound(rng, rate, wanted, split ? 2 : 1); break;
        default: sound = pitchedHitSound(rng, rate, wanted); break;
    }
    if (channels == 2 && sound.channels.size() == 1) {
        const std::size_t delay = samples(uniform(rng, 0.0, 0.0008), rate);
        const double gain = std::pow(10.0, uniform(rng, -3.0, 0.0) / 20.0);
        std::vector<float> other(sound.channels[0].size());
        for (std::size_t i = delay; i < other.size(); ++i)
            other[i] = static_cast<float>(gain * sound.channels[0][i - delay]);
        if (chance(rng, 0.5)) std::swap(other, sound.channels[0]);
        sound.channels.push_back(std::move(other));
    }
    float soundPeak = 0.0f;
    for (const auto& x : sound.channels)
        for (const float v : x) soundPeak = std::max(soundPeak, std::fabs(v));
    for (auto& x : sound.channels)
        for (float& v : x) v /= soundPeak;
    const std::size_t soundLength = sound.channels[0].size();
    const double soundSeconds = static_cast<double>(soundLength) / rate;

    const double shortest = std::max(bandLo, soundSeconds);
    const double total = uniform(rng, shortest, std::max(shortest, std::min(bandHi, soundSeconds + 90.0)));
    const double room = total - soundSeconds;
    const double leadLo = std::max(0.0, room - 50.0), leadHi = std::min(40.0, room);
    const double edge = uniform(rng, 0.0, 1.0);
    const double lead = edge < 0.15 ? leadLo : edge < 0.3 ? leadHi : uniform(rng, leadLo, leadHi);
    const std::size_t at = samples(lead, rate), n = std::max(samples(total, rate), at + soundLength);
    take.keptFirst = at - std::min(at, samples(0.05, rate));
    take.keptEnd = std::min(n, at + soundLength + samples(0.25, rate));
    take.unfadedEnd = n;
    take.fundamentalsHz = sound.pitches;

    // The floor: 35 (or 20) to 80 dB under the sound's loudest second, and 10 under a quiet passage.
    // In the 35-dB family each channel's floor is set under the sound's loudest channel, over the
    // sound's own length where it is shorter than a second, so with the channels' power averaged a
    // floor may lie up to 3 dB nearer than drawn (and a short hit's about 5 dB nearer); in the 20-dB
    // family the floor's loudest second lies as far under the sound's as drawn, each the RMS over
    // 1 s (the whole take, if shorter) with the channels' power averaged.
    double soundLoudest = -HUGE_VAL, quietLoudest = HUGE_VAL;
    for (const auto& x : sound.channels) {
        soundLoudest = std::max(soundLoudest, loudestWindowDb(x, 0, x.size(), static_cast<std::size_t>(rate)));
        if (sound.quietEnd > sound.quietFirst)
            quietLoudest = std::min(
                quietLoudest, loudestWindowDb(x, sound.quietFirst, sound.quietEnd, static_cast<std::size_t>(rate)));
    }
    const bool from35 = family == TakeFamily::kFloorsFrom35Db;
    const double drawnUnder = from35               ? uniform(rng, 35.0, 80.0)
                              : chance(rng, 1.0 / 3.0) ? uniform(rng, 20.0, 30.0)
                                                       : uniform(rng, 30.0, 80.0);
    const double under = std::max(drawnUnder, soundLoudest - quietLoudest + 10.0);
    const bool dither = chance(rng, 0.2);
    const auto floorType = static_cast<Floor>(pick(rng, 0, from35 ? kVoices : kTraffic));
    static const char* floorNames[] = {"pink noise", "white noise", "brown noise", "hum", "distant voices", "traffic"};
    double humHz = chance(rng, 0.5) ? 50.0 : 60.0;
    int humHarmonics = pick(rng, 3, 10);
    std::string floorWhat = dither ? std::string("dither alone") : floorNames[floorType];
    if (!dither && floorType == kHum) {
        // Kept clear of the sound's harmonics: moved (as little as will do), or left with fewer harmonics.
        const double nominal = humHz;
        for (bool found = false; !found; --humHarmonics)
            for (int step = 0; step <= 160 && !found; ++step) {
                const double hz = nominal + (step % 2 ? 1 : -1) * 0.1 * ((step + 1) / 2);
                if (humClear(hz, humHarmonics, sound.pitches)) {
                    humHz = hz;
                    found = true;
                }
            }
        ++humHarmonics;
        floorWhat = format("%.0f-Hz hum", nominal) + (humHz != nominal ? format(" moved to %.1f Hz", humHz) : "") +
                    format(" with %.0f harmonics", humHarmonics);
    }
    // Tyres' hiss over a road's rumble, as heard through a window: well under it, never absent.
    const bool traffic = !dither && floorType == kTraffic;
    const double hissUnderDb = traffic ? uniform(rng, 25.0, 35.0) : 30.0;
    const double swellDb = chance(rng, 0.5) ? 0.0 : uniform(rng, 2.0, 20.0);
    const double p1 = uniform(rng, 8.0, 40.0), p2 = uniform(rng, 3.0, 12.0);
    const double f1 = uniform(rng, 0.0, 6.3), f2 = uniform(rng, 0.0, 6.3);

    take.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(n));
    for (int c = 0; c < channels && !dither; ++c) {
        std::vector<float>& x = take.channels[static_cast<std::size_t>(c)];
        x = floorOf(floorType, n, rate, rng, humHz, humHarmonics, hissUnderDb);
        for (std::size_t i = 0; i < n; i += 32) {
            const double t = static_cast<double>(i) / rate;
            const double u =
                0.5 + 0.5 * (0.65 * std::sin(f1 + 2.0 * M_PI * t / p1) + 0.35 * std::sin(f2 + 2.0 * M_PI * t / p2));
            const auto g = static_cast<float>(std::pow(10.0, -swellDb * (1.0 - u) / 20.0));
            for (std::size_t j = i; j < std::min(n, i + 32); ++j) x[j] *= g;
        }
        if (from35) {
            const double floorLoudest = loudestWindowDb(x, 0, n, static_cast<std::size_t>(rate));
            const auto g = static_cast<float>(std::pow(10.0, (soundLoudest - under - floorLoudest) / 20.0));
            for (float& v : x) v *= g;
        }
    }
    if (!dither && !from35) {
        const std::size_t second = std::min(n, static_cast<std::size_t>(rate));
        const double gainDb = loudestSecondDb(sound.channels, second) - under - loudestSecondDb(take.channels, second);
        const auto g = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        for (auto& x : take.channels)
            for (float& v : x) v *= g;
    }
    for (int c = 0; c < channels; ++c) {
        const std::vector<float>& s = sound.channels[static_cast<std::size_t>(c)];
        std::vector<float>& x = take.channels[static_cast<std::size_t>(c)];
        for (std::size_t i = 0; i < soundLength; ++i) x[at + i] += s[i];
    }
    take.soundAlone.assign(static_cast<std::size_t>(channels), std::vector<float>(n));
    for (std::size_t c = 0; c < take.soundAlone.size(); ++c)
        std::copy(sound.channels[c].begin(), sound.channels[c].end(),
                  take.soundAlone[c].begin() + static_cast<std::ptrdiff_t>(at));

    // The recorder's buttons, in the room at either end.
    std::string extras;
    if (chance(rng, 0.2)) {
        FastNoise noise(rng);
        const double clickGain = std::pow(10.0, uniform(rng, -24.0, 6.0) / 20.0);
        int clicks = 0;
        for (const bool start : {true, false}) {
            const double roomSeconds = static_cast<double>(start ? at : n - at - soundLength) / rate;
            if (roomSeconds < 0.15) continue;
            const std::size_t offset = samples(uniform(rng, 0.01, std::min(0.3, roomSeconds - 0.1)), rate);
            const std::size_t m = samples(uniform(rng, 0.002, 0.008), rate);
            const std::size_t from = start ? offset : n - offset - m;
            for (std::size_t i = 0; i < m; ++i)
                for (auto& x : take.channels)
                    x[from + i] += static_cast<float>(clickGain * noise.next() * std::exp(-5.0 * i / m));
            ++clicks;
        }
        if (clicks > 0)
            extras += std::string(clicks > 1 ? ", clicks" : ", a click") +
                      format(" at %+.0f dB to the sound's peak", 20.0 * std::log10(clickGain));
    }

    // An editor's fades, over all of it.
    const double fadeRoll = uniform(rng, 0.0, 1.0);
    const bool fadeIn = fadeRoll >= 0.75, fadeOut = fadeRoll >= 0.5 && (fadeRoll < 0.75 || fadeRoll >= 0.85);
    if (fadeIn) {
        const std::size_t m = samples(std::min(uniform(rng, 0.3, 3.0), total / 3.0), rate);
        for (auto* all : {&take.channels, &take.soundAlone})
            for (auto& x : *all)
                for (std::size_t i = 0; i < m; ++i) x[i] *= static_cast<float>(static_cast<double>(i) / m);
        take.unfadedFirst = m;
        extras += format(", faded in over %.1f s", static_cast<double>(m) / rate);
    }
    if (fadeOut) {
        const std::size_t m = samples(std::min(uniform(rng, 1.0, 5.0), total / 3.0), rate);
        for (auto* all : {&take.channels, &take.soundAlone})
            for (auto& x : *all)
                for (std::size_t i = 0; i < m; ++i) x[n - 1 - i] *= static_cast<float>(static_cast<double>(i) / m);
        take.unfadedEnd = n - m;
        extras += format(", faded out over %.1f s", static_cast<double>(m) / rate);
    }

    float peak = 0.0f;
    for (const auto& x : take.channels)
        for (const float v : x) peak = std::max(peak, std::fabs(v));
    const double peakDb = uniform(rng, -20.0, -3.0);
    const auto gain = static_cast<float>(std::pow(10.0, peakDb / 20.0) / peak);
    for (auto* all : {&take.channels, &take.soundAlone})
        for (auto& x : *all)
            for (float& v : x) v *= gain;
    if (dither) {  // added on export, one 16-bit step deep
        for (auto& x : take.channels) {
            FastNoise noise(rng);
            for (float& v : x) v += static_cast<float>(std::round(0.5 * noise.next() + 0.5 * noise.next()) / 32768.0);
        }
    }

    // Digital silence somewhere in the room, where the recorder dropped out or an edit cleared it.
    if (chance(rng, 0.2)) {
        const bool before = at >= n - at - soundLength;
        const std::size_t roomFirst = before ? 0 : take.keptEnd, roomEnd = before ? take.keptFirst : n;
        if (roomEnd > roomFirst + samples(0.5, rate)) {
            const double roomSeconds = static_cast<double>(roomEnd - roomFirst) / rate;
            const std::size_t m = samples(uniform(rng, 0.1, std::min(5.0, 0.8 * roomSeconds)), rate);
            const std::size_t from =
                roomFirst + samples(uniform(rng, 0.0, static_cast<double>(roomEnd - roomFirst - m) / rate), rate);
            for (auto& x : take.channels)
                std::fill(x.begin() + static_cast<std::ptrdiff_t>(from),
                          x.begin() + static_cast<std::ptrdiff_t>(std::min(roomEnd, from + m)), 0.0f);
            extras += format(", %.1f s of digital silence at %.1f s", static_cast<double>(m) / rate,
                             static_cast<double>(from) / rate);
        }
    }

    const char* sides = split ? ", notes split between sides" : channels > 1 ? ", sides slightly different" : "";
    take.description =
        sound.what + format(", %.1f s of it at %.1f s, %.1f s in all; ", soundSeconds, lead, total) + floorWhat +
        (dither ? "" : format(" %.0f dB under", under) + (swellDb > 0.0 ? format(" swelling %.0f dB", swellDb) : "")) +
        (traffic ? format(", its hiss %.0f dB under its rumble", hissUnderDb) : "") +
        extras + format("; %.0f ch, %.0f Hz", channels, rate) + sides + format(", peak %.1f dBFS", peakDb);
    return take;
}

// How a take is rendered: an id of the 42 and a seed, drawn from the take's seed (separately from the
// take's own draws) so that a take is always rendered the same way.
struct TakeRenderChoice {
    std::string id;
    bool preset = false;
    std::uint32_t seed = 1;
};

inline TakeRenderChoice drawTakeRender(std::uint32_t takeSeed) {
    std::seed_seq mixed{takeSeed, 0x7a6b3u};
    std::mt19937 rng(mixed);
    std::vector<TakeRenderChoice> all;
    for (const auto& style : styleCatalog()) all.push_back({style.id, false, 1});
    for (const auto& preset : moodPresetCatalog()) all.push_back({preset.id, true, 1});
    TakeRenderChoice choice = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
    choice.seed = std::uniform_int_distribution<std::uint32_t>(1, 1000)(rng);
    return choice;
}

// What a render of a take is held to. Styles render at chaos 40, brightness 20, stretch intensity
// 50; presets at their own values.
inline constexpr float kTakeRenderMinutes = 0.5f;
inline constexpr int kTakeChaos = 40, kTakeBrightness = 20, kTakeStretch = 50;
inline constexpr double kTakeTargetLufs = -16.0, kTakeLufsTolerance = 0.5;
inline constexpr double kTakePeakLimitDb = -1.0, kTakeMeterSlackDb = 0.01;  // libebur128's oversampling ripple
// Below this share of its 50-2000 Hz energy near the sound's harmonics a render is mostly the room
// raised in the sound's place (pink noise reads about 0.10).
inline constexpr double kTakeShareBound = 0.4;
// The engine's word that the target could not be met without limiting deeper than it allows.
inline constexpr const char* kOutOfReachLine = "-16 LUFS out of reach within 6 dB of limiting";

struct TakeReading {
    int code = 0;  // the engine's; anything but 0 refuses the take
    double loudestLufs = -HUGE_VAL, truePeakDb = -HUGE_VAL;
    bool outOfReach = false;  // kOutOfReachLine was in the render's log
    double share = 0.0;       // near the take's harmonics
    // The same for the sound alone (RecordedTake::soundAlone), rendered by the same id and seed; negative
    // when not rendered, 0 where that render was refused.
    double aloneShare = -1.0;
};

// Only a render of a holding id under the share bound is worth comparing with the sound alone's.
inline bool needsAloneRender(const std::string& id, double share) {
    return holdsHarmonics(id) && share < kTakeShareBound;
}

struct TakeVerdict {
    bool refused = false, offLevel = false, lost = false;
    bool ok() const { return !refused && !offLevel && !lost; }
    std::string text() const {
        if (ok()) return "ok";
        std::string t;
        for (const auto& [bad, word] : {std::pair{refused, "refused"}, {offLevel, "off level"}, {lost, "lost"}})
            if (bad) t += (t.empty() ? "" : ", ") + std::string(word);
        return t;
    }
};

inline TakeVerdict judgeTake(const std::string& id, const TakeReading& r) {
    TakeVerdict v;
    v.refused = r.code != 0;
    if (v.refused) return v;
    const bool onTarget = std::fabs(r.loudestLufs - kTakeTargetLufs) <= kTakeLufsTolerance &&
                          r.truePeakDb <= kTakePeakLimitDb + kTakeMeterSlackDb;
    v.offLevel = !onTarget && !r.outOfReach;
    v.lost = needsAloneRender(id, r.share) && r.aloneShare >= 0.0 && r.share < 0.5 * r.aloneShare;
    return v;
}

}  // namespace nimbral::test
