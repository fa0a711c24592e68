// One-shots (a plucked note, a short hit in a second of silence) rendered by Dreamscape styles
// and mood presets at several seeds: whichever part of the sound paulstretch draws, the render
// holds the note and reaches the loudness target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/RenderEngine.h"
#include "tests/support/DreamscapeRender.h"
#include "tests/support/EngineHandle.h"
#include "tests/support/OwnMeter.h"
#include "tests/support/RingingChord.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

constexpr int kRate = 22050;
constexpr double kPluckHz = 130.81;  // C3
// libebur128 reads a true peak held at -1 dBTP on the engine's finer meter up to 0.006 dB higher
// on some of these renders (its 4 times oversampling has its own ripple); ffmpeg prints -1.0.
constexpr double kMeterSlackDb = 0.01;

// Karplus-Strong: a string of averaging delays fed a burst of noise sounds at rate / (length + 1/2).
int stringLength() {
    return static_cast<int>(std::lround(kRate / kPluckHz - 0.5));
}
double noteHz() {
    return kRate / (stringLength() + 0.5);
}

// A plucked C3 of 1.1 s: its level falls about 50 dB in its first half second, and it is faded
// out over its last 0.9 s (as `sox -n hit.wav synth 1.1 pluck C3 fade 0 1.1 0.9` makes one).
std::vector<float> pluckedNote() {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> burst(-1.0f, 1.0f);
    std::vector<float> string(static_cast<std::size_t>(stringLength()));
    for (float& v : string) v = burst(rng);
    const auto n = static_cast<std::size_t>(1.1 * kRate), fadeFrom = static_cast<std::size_t>(0.2 * kRate);
    std::vector<float> x(n);
    for (std::size_t i = 0, at = 0; i < n; ++i) {
        const std::size_t next = (at + 1) % string.size();
        x[i] = string[at];
        string[at] = 0.94f * 0.5f * (string[at] + string[next]);
        at = next;
        if (i >= fadeFrom) x[i] *= static_cast<float>(n - i) / static_cast<float>(n - fadeFrom);
    }
    return x;
}

// The note's first 0.3 s, then 0.7 s of digital silence.
std::vector<float> shortHit() {
    std::vector<float> x = pluckedNote();
    x.resize(static_cast<std::size_t>(kRate));
    std::fill(x.begin() + 3 * kRate / 10, x.end(), 0.0f);
    return x;
}

// Share of the energy of every channel that lies on the note's harmonics.
double harmonicShare(NimbralEngine* engine) {
    std::vector<const float*> channels;
    for (int c = 0; c < engineGetOutputChannelCount(engine); ++c) channels.push_back(engineGetOutputChannel(engine, c));
    return test::shareOnHarmonics(channels, static_cast<int>(engineGetOutputSampleCount(engine)), kRate, {noteHz()});
}

using Job = test::DreamscapeChoice;

int render(NimbralEngine* engine, const Job& job, std::uint32_t seed, float minutes) {
    return test::renderDreamscape(engine, job, seed, minutes);
}

// Renders a one-shot, in one channel and in two, through styles and mood presets that take a
// slice of it at each seed (the same slice in both channels). Each render reaches -16 LUFS under
// -1 dBTP, and its share of energy on the note's harmonics stays within a factor of two of the
// best the same chain gives at these seeds: no chain hands back its own noise in place of the note.
// "minimal" refused the note when its slice lay 40 dB and more under the peak; the tape saturation
// chains raised their hiss in its place (a third of the render's energy on the note's harmonics,
// against 0.9); "dreamy_voice" refused a slice 17 dB under it.
const std::vector<Job> kSliceJobs = {{"minimal"}, {"chaud"}, {"vintage"}, {"tape_memories", true},
                                     {"forest_breathing", true}, {"dreamy_voice", true}};

void expectEverySeedRendersTheNote(const std::vector<float>& sound, const std::vector<std::uint32_t>& seeds,
                                   const std::vector<Job>& jobs = kSliceJobs, float minutes = 0.25f) {
    test::TempDir dir;
    for (const int channels : {1, 2}) {
        const std::string path = dir.file("one-shot.wav");
        ASSERT_TRUE(test::writeAudioFile(path, std::vector<std::vector<float>>(static_cast<std::size_t>(channels), sound),
                                         kRate, 24));
        test::EnginePtr engine(engineCreate());
        ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);
        for (const Job& job : jobs) {
            std::vector<double> shares;
            for (const std::uint32_t seed : seeds) {
                const std::string what =
                    std::string(job.id) + ", seed " + std::to_string(seed) + ", " + std::to_string(channels) + " ch";
                ASSERT_EQ(render(engine.get(), job, seed, minutes), 0) << what;
                const auto n = static_cast<int>(engineGetOutputSampleCount(engine.get()));
                double loudest = -HUGE_VAL, truePeak = -HUGE_VAL;
                for (int c = 0; c < channels; ++c) {
                    const test::OwnLevel level = test::ownLevel(engineGetOutputChannel(engine.get(), c), n, kRate);
                    loudest = std::max(loudest, level.lufs);
                    truePeak = std::max(truePeak, level.truePeakDb);
                }
                EXPECT_NEAR(loudest, -16.0, 0.5) << what;
                EXPECT_LE(truePeak, -1.0 + kMeterSlackDb) << what;
                shares.push_back(harmonicShare(engine.get()));
            }
            const double best = *std::max_element(shares.begin(), shares.end());
            for (std::size_t i = 0; i < shares.size(); ++i)
                EXPECT_GE(shares[i], 0.5 * best) << job.id << ", seed " << seeds[i] << ", " << channels << " ch";
        }
    }
}

// The styles' slices: at seed 2 it holds the note from 70 ms on (10 dB under its peak); at 1, 3
// and 8 it lies 21, 58 and 17 dB under it, in the decay or the fade-out. The mood presets, with
// settings of their own, draw other slices.
TEST(OneShotRender, APluckedNoteRendersAtEverySeed) {
    expectEverySeedRendersTheNote(pluckedNote(), {1, 2, 3, 8});
}

// The same slices of the 0.3 s hit: at 3 it holds nothing but the silence after it.
TEST(OneShotRender, AShortHitInASecondOfSilenceRendersAtEverySeed) {
    expectEverySeedRendersTheNote(shortHit(), {1, 2, 3, 8});
}

// Two such hits 7 s apart in 10 s of silence, rendered for half a minute. The chain keeps half as
// much again of a stretch as the render plays; pieces that held a hit only where the chain cuts
// left the render silent ("cathedral" at seed 2 was refused).
TEST(OneShotRender, TwoShortHitsSecondsApartRenderAtEverySeed) {
    const std::vector<float> hit = shortHit();
    std::vector<float> take(static_cast<std::size_t>(10 * kRate), 0.0f);
    for (const double at : {1.5, 8.5})
        std::copy(hit.begin(), hit.begin() + 3 * kRate / 10, take.begin() + static_cast<std::ptrdiff_t>(at * kRate));
    expectEverySeedRendersTheNote(take, {1, 2, 3, 4}, {{"cathedral", true}, {"deep_space", true}, {"cosmic_pulse", true}},
                                  0.5f);
}

}  // namespace
}  // namespace nimbral
