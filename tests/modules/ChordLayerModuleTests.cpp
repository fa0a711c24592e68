// Chord layer: added voices at the chord's intervals, detune draws, chord row selection and the peak guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "modules/pitch/ChordLayerModule.h"
#include "modules/pitch/PitchFilters.h"
#include "modules/pitch/RateChangeShift.h"
#include "tests/modules/PitchModuleTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using pitch_test::bandEnergy;
using pitch_test::runModule;

// Feeds sine tones to the chord layer and judges the result by energy at the expected pitches, by
// the number of progress reports and by how far the random generator has moved. Detune is set to
// zero wherever a pitch is measured through the module, so that a voice sits exactly on its
// interval. The last two tests bypass the module and call the voice rendering directly, once for
// pitch and length and once for exact equality with a reference built from its parts.
constexpr int kRate = 22050;

TEST(ChordLayerModule, AddsAVoicePerIntervalAndKeepsTheDry) {
    const auto input = test::sine(220.0f, 1.0f, kRate, 0.3f);
    ChordLayerModule module;
    // Row 4 "major": +4 and +7 semitones, exactly on pitch with no detune.
    const auto run = runModule(module, input, kRate, {{"chord_index", 4.0f}, {"voice_gain", 0.5f}, {"detune_cents", 0.0f}});
    ASSERT_EQ(run.samples.size(), input.size());
    // The factors are 2^(4/12) and 2^(7/12), so the voices belong at 277.2 and 329.6 Hz. The 300
    // Hz probe lies between them and must stay nearly empty.
    const double dry = bandEnergy(run.samples, kRate, 220.0f, 3.0f);
    const double third = bandEnergy(run.samples, kRate, 220.0f * 1.2599211f, 3.0f);
    const double fifth = bandEnergy(run.samples, kRate, 220.0f * 1.4983071f, 3.0f);
    const double between = bandEnergy(run.samples, kRate, 300.0f, 3.0f);
    EXPECT_GT(third, 0.1 * dry);
    EXPECT_GT(fifth, 0.1 * dry);
    EXPECT_LT(between, 0.01 * dry);
    // Two voices give four values; the next test counts voices this way, as the number of reports
    // less two.
    EXPECT_EQ(run.progress, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
}

TEST(ChordLayerModule, ChordIndexTruncatesAndWraps) {
    const auto input = test::sine(220.0f, 0.5f, kRate, 0.3f);
    ChordLayerModule module;
    auto progressSteps = [&](float index) {
        return runModule(module, input, kRate, {{"chord_index", index}, {"detune_cents", 0.0f}}).progress.size();
    };
    EXPECT_EQ(progressSteps(13.9f), 5u);  // "ambient_stack": three voices
    EXPECT_EQ(progressSteps(17.0f), 3u);  // row 1 "octave": one voice
    // Row 13 exists and 17 lands on row 1, so the table wraps at 16 and -1 means row 15.
    EXPECT_EQ(progressSteps(-1.0f), 5u);  // negative values wrap from the end: "shimmer"
    // The report count shows only that one voice was added; energy at 440 Hz shows it is the
    // octave.
    const auto octave =
        runModule(module, input, kRate, {{"chord_index", 17.0f}, {"voice_gain", 0.5f}, {"detune_cents", 0.0f}});
    EXPECT_GT(bandEnergy(octave.samples, kRate, 440.0f, 3.0f), 0.1 * bandEnergy(octave.samples, kRate, 220.0f, 3.0f));
}

TEST(ChordLayerModule, DetuneTakesOneDrawPerVoiceEvenAtZero) {
    const auto input = test::sine(220.0f, 0.3f, kRate, 0.3f);
    ChordLayerModule module;
    const ParamMap set{{"chord_index", 13.0f}, {"voice_gain", 0.5f}, {"detune_cents", 0.0f}};
    ModuleContext context;
    context.params = set;
    std::mt19937 used(3);
    SampleBuffer out = module.process(input.data(), static_cast<int>(input.size()), kRate, context, used, {});
    freeSampleBuffer(out);
    std::mt19937 expected(3);
    // Row 13 has three voices and all parameters are set, so exactly three generator steps are
    // expected. Skipping draws at zero detune would shift whatever is drawn afterwards.
    expected.discard(3);
    EXPECT_EQ(used(), expected());
}

TEST(ChordLayerModule, LoudMixIsGuardedQuietOneUntouched) {
    ChordLayerModule module;
    const auto loud = runModule(module, test::sine(220.0f, 0.3f, kRate, 0.9f), kRate,
                                {{"chord_index", 1.0f}, {"voice_gain", 0.85f}, {"detune_cents", 0.0f}});
    EXPECT_NEAR(pitch_test::peakOf(loud.samples), 0.95f, 1e-5f);
    const auto quiet = test::sine(220.0f, 0.3f, kRate, 0.2f);
    const auto run = runModule(module, quiet, kRate, {{"chord_index", 0.0f}, {"voice_gain", 0.0f}});
    EXPECT_EQ(run.samples, quiet);  // a silent voice added to an unguarded dry signal
}

TEST(ChordLayerModule, VoiceKeepsLengthAndMovesThePitch) {
    const auto input = test::sine(440.0f, 0.5f, kRate, 0.3f);
    for (const float offset : {7.0f, -12.0f, 0.005f}) {
        const auto voice = renderChordVoice(input.data(), static_cast<int>(input.size()), kRate, offset);
        ASSERT_EQ(voice.size(), input.size());
        // Shifts smaller than 0.01 semitones count as none: 0.005 expects 440 Hz, while 7 expects
        // about 659.3 Hz.
        const float expected = 440.0f * std::exp2(offset >= 0.01f || offset <= -0.01f ? offset / 12.0f : 0.0f);
        EXPECT_NEAR(pitch_test::dominantFrequency(voice, kRate, 4096), expected, expected * 0.01f) << offset;
    }
    EXPECT_EQ(renderChordVoice(input.data(), static_cast<int>(input.size()), kRate, 0.005f), input);
}

TEST(ChordLayerModule, StreamedVoiceEqualsTheVoiceOfAWholeSmoothedCopy) {
    // Several frame batches long, so the smoothing and the rate change run on across windows.
    const auto input = test::sine(330.0f, 3.0f, kRate, 0.4f);
    const int n = static_cast<int>(input.size());
    const float offset = 7.0f;
    // The comparison at the end is exact, so this reference has to round as the streamed path
    // does; even dividing by 12 instead could change the last bit.
    const float ratio = std::exp2(offset * 0.083333336f);
    std::vector<float> smoothed = input;
    // For +7 semitones the cutoff is 9922.5 / 1.4983 = about 6622 Hz, so content raised by the
    // ratio still ends below half the sample rate.
    lowPassPairForward(smoothed.data(), n, kRate, std::max(200.0f, std::min(0.45f * kRate / ratio, 0.49f * kRate)),
                       kButterworthQ);
    std::vector<float> expected(input.size());
    rateChangeShift(smoothed.data(), n, ratio, static_cast<int>(static_cast<float>(n) / ratio), expected.data());

    std::vector<float> streamed;
    // A failed assertion leaves only this callback, without appending; the comparison below then
    // fails as well.
    streamChordVoice(input.data(), n, kRate, offset, [&](long long from, int count, const float* samples) {
        ASSERT_EQ(from, static_cast<long long>(streamed.size()));  // in order, each sample once
        streamed.insert(streamed.end(), samples, samples + count);
    });
    EXPECT_EQ(streamed, expected);
}

}  // namespace
}  // namespace nimbral
