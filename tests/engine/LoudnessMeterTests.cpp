// The engine's loudness meter and true-peak estimate against libebur128, the reference
// implementation of ITU-R BS.1770 / EBU R128.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "modules/shared/JuceBiquad.h"

#include "engine/mastering/FineTruePeak.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/TruePeakLimiter.h"
#include "tests/engine/RenderTestSupport.h"
#include "tests/support/FfmpegMeter.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

struct Reference {
    double lufs, truePeakDb;
};

Reference reference(const std::vector<float>& x, int rate) {
    ebur128_state* state = ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, x.data(), x.size());
    Reference r{};
    double peak = 0.0;
    ebur128_loudness_global(state, &r.lufs);
    ebur128_true_peak(state, 0, &peak);
    ebur128_destroy(&state);
    r.truePeakDb = toDecibels(peak);
    return r;
}

// Loud and quiet passages (so both gates act), a low tone and bright noise.
std::vector<float> programme(int rate, std::uint32_t seed) {
    std::vector<float> x = test::textureSignal(9.0f, rate, 70.0f, seed);
    const auto bright = test::whiteNoise(9.0f, rate, 0.2f, seed + 7);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double level = t < 3.0 ? 1.0 : t < 6.0 ? 0.05 : 0.004;
        x[i] = static_cast<float>((x[i] + bright[i]) * level);
    }
    return x;
}

TEST(IntegratedLoudness, ReadsAsTheReferenceAtEverySampleRate) {
    for (int rate : {8000, 22050, 44100, 48000, 96000}) {
        const struct { std::vector<float> x; const char* what; } signals[] = {
            {programme(rate, 1), "programme with quiet passages"},
            {test::sine(997.0f, 2.0f, rate, 0.1f), "997 Hz sine"},
            {test::sine(60.0f, 2.0f, rate, 0.5f), "60 Hz sine"},
            {test::sine(0.3f * static_cast<float>(rate), 2.0f, rate, 0.5f), "bright sine"},
            {test::sine(1000.0f, 0.3f, rate, 0.5f), "shorter than one block"},
            {test::silence(2.0f, rate), "silence"},
        };
        for (const auto& s : signals) {
            const Reference ref = reference(s.x, rate);
            const double own = measureIntegratedLoudness(s.x.data(), static_cast<int>(s.x.size()), rate);
            const std::string what = std::string(s.what) + " at " + std::to_string(rate) + " Hz";
            if (std::isinf(ref.lufs)) {
                EXPECT_TRUE(std::isinf(own) && own < 0) << what;
                continue;
            }
            EXPECT_NEAR(own, ref.lufs, 0.02) << what;
            // The reference oversamples by 4 below 96 kHz. Near the Nyquist frequency its
            // interpolator cuts a little more than ours: ours may read a little higher.
            if (rate < 96000 && ref.truePeakDb > -60.0) {
                const double peakDb = toDecibels(measureTruePeak(s.x.data(), static_cast<int>(s.x.size())));
                EXPECT_GE(peakDb, ref.truePeakDb - 0.05) << what;
                EXPECT_LE(peakDb, ref.truePeakDb + 0.2) << what;
            }
        }
    }
}

TEST(TruePeakEstimate, FindsThePeakBetweenSamples) {
    // A quarter-rate sine sampled at 45 degrees: samples reach 0.707 of its peak of 0.5.
    // Its ends are faded so that no edge rings.
    std::vector<float> x(48000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double edge = std::min(1.0, static_cast<double>(std::min(i, x.size() - 1 - i)) / 2000.0);
        x[i] = static_cast<float>(0.5 * std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0) *
                                  std::sin(M_PI / 2.0 * edge));
    }
    EXPECT_NEAR(test::peakOf(x), 0.3536f, 1e-4f);
    EXPECT_NEAR(measureTruePeak(x.data(), static_cast<int>(x.size())), 0.5f, 0.002f);
}

TEST(TruePeakEstimate, TheWideLoopsGiveThePlainLoopsBits) {
    // Noise with a few values no sound should have, over spans that start and end at the
    // channel's edges, inside it and across block boundaries, of lengths that leave ragged ends.
    std::vector<float> x = test::whiteNoise(0.2f, 44100, 0.9f, 21);
    x[3] = std::numeric_limits<float>::quiet_NaN();
    x[2000] = std::numeric_limits<float>::infinity();
    x[5000] = -std::numeric_limits<float>::infinity();
    x[7001] = 40.0f;
    x[7002] = -0.0f;
    const int count = static_cast<int>(x.size());
    struct Span {
        int from, length;
    };
    for (const Span span : {Span{0, count}, Span{1, 17}, Span{1000, 1031}, Span{count - 23, 23}, Span{4090, 2500}}) {
        SCOPED_TRACE(testing::Message() << span.from << " + " << span.length);
        std::vector<float> wide(static_cast<std::size_t>(span.length)), plain(wide.size());
        truePeakEnvelope(x.data(), count, span.from, span.length, wide.data());
        truePeakEnvelopePlain(x.data(), count, span.from, span.length, plain.data());
        EXPECT_EQ(std::memcmp(wide.data(), plain.data(), wide.size() * sizeof(float)), 0);
    }
}

// Sounds close to the Nyquist frequency, whose peaks fall between samples: short bursts of a tone
// at 0.43 of the rate with their crests half-way between two samples (where the samples are
// small), a tone at 0.45 of the rate, and noise with everything below 0.42 of the rate taken out.
struct BrightSound {
    std::vector<float> x;
    bool readLowBefore;  // by the limiter's own estimate
    const char* what;
};

std::vector<BrightSound> nearNyquist(int rate) {
    std::vector<float> bursts(static_cast<std::size_t>(rate), 0.0f), tone(bursts.size());
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        const double t = static_cast<double>(i);
        tone[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 0.45 * t + 0.3));
        for (int b = 1; b < 10; ++b) {
            const double d = t - (4000.0 * b + 0.5);
            bursts[i] += static_cast<float>(0.5 * std::exp(-(d / 6.0) * (d / 6.0)) * std::cos(2.0 * M_PI * 0.43 * d));
        }
    }
    std::vector<float> noise = test::whiteNoise(1.0f, rate, 0.5f, 17);
    for (int pass = 0; pass < 6; ++pass) {
        JuceBiquad highPass(juce::dsp::IIR::Coefficients<float>::makeHighPass(rate, 0.42f * static_cast<float>(rate)));
        for (float& v : noise) v = highPass.process(v);
    }
    // And a slow tone, whose small steps let the meter pass over most of it.
    std::vector<float> slow = test::sine(997.0f, 1.0f, rate, 0.9f);
    return {{bursts, true, "bursts"}, {tone, false, "tone"}, {noise, false, "noise"}, {slow, false, "slow tone"}};
}

TEST(FineTruePeak, ReadsPeaksCloseToTheNyquistFrequencyAsBroadcastMetersDoOrHigher) {
    const int rate = 44100;
    test::TempDir dir;
    const bool withFfmpeg = test::ffmpegAvailable();
    for (const BrightSound& sound : nearNyquist(rate)) {
        const auto& x = sound.x;
        const int n = static_cast<int>(x.size());
        const double fine = toDecibels(measureFineTruePeak(x.data(), n));
        const double quick = toDecibels(measureTruePeak(x.data(), n));
        EXPECT_GE(fine, quick - 0.01) << sound.what;
        if (sound.readLowBefore) {
            EXPECT_GT(fine, quick + 0.8) << sound.what;
        }
        if (!withFfmpeg) continue;
        const std::string path = dir.file("bright.wav");
        ASSERT_TRUE(test::writeAudioFile(path, {x}, rate, 24));
        // ffmpeg prints one decimal: its reading lies within 0.05 dB of what it prints.
        const double ffmpeg = test::ffmpegLevel(path, 0).peakDb;
        EXPECT_GE(fine, ffmpeg - 0.05) << sound.what;
        if (sound.readLowBefore) {
            EXPECT_GT(ffmpeg, quick + 0.7) << sound.what;
        }
    }
}

TEST(FineTruePeak, SkipsOnlyWhatCannotReachTheLevelAskedAbout) {
    const int rate = 44100;
    for (const BrightSound& sound : nearNyquist(rate)) {
        const auto& x = sound.x;
        const int n = static_cast<int>(x.size());
        std::vector<float> full(x.size()), screened(x.size());
        fineTruePeakEnvelope(x.data(), n, 0, n, full.data());
        const float peak = *std::max_element(full.begin(), full.end());
        // Asked about a level just under the peak, and about one above it.
        for (const float level : {peak * 0.999f, peak * 1.05f}) {
            fineTruePeakEnvelope(x.data(), n, 0, n, screened.data(), level);
            for (std::size_t i = 0; i < x.size(); ++i) {
                ASSERT_GE(screened[i], std::fabs(x[i])) << i;
                ASSERT_LE(screened[i], full[i]) << i;
                if (full[i] >= level) {
                    ASSERT_EQ(screened[i], full[i]) << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace nimbral
