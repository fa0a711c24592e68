// Reverse, fade and normalize: exact sample positions and gains on small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "modules/basic/FadeModule.h"
#include "modules/basic/NormalizeModule.h"
#include "modules/basic/ReverseModule.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

std::vector<float> ramp(int n) {
    std::vector<float> x(static_cast<std::size_t>(n));
    std::iota(x.begin(), x.end(), 1.0f);
    return x;
}

TEST(ReverseModule, ReversesAllOrOneRunOrNothing) {
    ReverseModule reverse;
    const std::vector<float> input = ramp(1000);

    for (float partial : {0.95f, 1.0f, 7.0f}) {
        const ModuleRun run = runModule(reverse, input, 44100, {{"partial", partial}});
        EXPECT_TRUE(std::equal(run.samples.begin(), run.samples.end(), input.rbegin())) << partial;
        EXPECT_EQ(run.reports, (std::vector<std::pair<float, std::string>>{{1.0f, "Reverse: complete"}}));
    }
    for (float partial : {0.0019f, 0.0f, -3.0f}) {
        EXPECT_EQ(runModule(reverse, input, 44100, {{"partial", partial}}).samples, input) << partial;
    }

    // Half the signal: exactly one reversed run of 500 samples, starting anywhere in 0..500.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const std::vector<float> out = runModule(reverse, input, 44100, {{"partial", 0.5f}}, seed).samples;
        int first = 0;
        while (first < 1000 && out[first] == input[first]) ++first;
        ASSERT_LE(first, 500);
        std::vector<float> expected = input;
        std::reverse(expected.begin() + first, expected.begin() + first + 500);
        if (out != expected) {
            // A run starting on a sample that its reversal leaves in place
            // cannot be seen at its first sample; try one earlier.
            expected = input;
            ASSERT_GT(first, 0);
            std::reverse(expected.begin() + first - 1, expected.begin() + first + 499);
        }
        EXPECT_EQ(out, expected) << "seed " << seed;
    }
}

TEST(FadeModule, FadesAreCurvedAndLimitedToHalfTheSignal) {
    FadeModule fade;
    const std::vector<float> ones(48000, 1.0f);
    const ModuleRun run = runModule(fade, ones, 48000, {{"fade_in", 3.0f}, {"fade_out", 5.0f}, {"curve", 1.0f}});
    ASSERT_EQ(run.samples.size(), 48000u);
    EXPECT_EQ(run.samples[0], 0.0f);
    EXPECT_FLOAT_EQ(run.samples[12000], 0.5f);
    EXPECT_FLOAT_EQ(run.samples[23999], 23999.0f / 24000.0f);
    EXPECT_FLOAT_EQ(run.samples[24000], 23999.0f / 24000.0f);
    EXPECT_EQ(run.samples[47999], 0.0f);
    EXPECT_EQ(run.reports.back().second, "Fade: complete");

    const ModuleRun squared = runModule(fade, ones, 48000, {{"fade_in", 0.25f}, {"fade_out", 0.0f}, {"curve", 2.0f}});
    EXPECT_FLOAT_EQ(squared.samples[6000], 0.25f);  // half way through a 12000-sample fade
    EXPECT_EQ(squared.samples[12000], 1.0f);
    EXPECT_EQ(squared.samples[47999], 1.0f);  // no fade-out

    // A curve of 0 makes every gain 1 (0 to the power 0 included): no fade at all. A negative curve would
    // make the first gain infinite; it is taken as 0.
    for (float curve : {0.0f, -2.0f}) {
        const ModuleRun bent = runModule(fade, ones, 48000, {{"fade_in", 0.1f}, {"fade_out", 0.0f}, {"curve", curve}});
        EXPECT_EQ(bent.samples, ones) << curve;
    }
}

TEST(NormalizeModule, ScalesPeakToTargetWithGainCap) {
    NormalizeModule normalize;
    struct Case {
        float inputPeak;
        float targetDb;
        float expectedPeak;
    };
    for (const Case& c : {Case{0.5f, -1.0f, 0.8912509f}, Case{0.1f, -1.0f, 0.3f}, Case{0.9f, -6.0f, 0.5011872f},
                          Case{0.0f, -1.0f, 0.0f}}) {
        std::vector<float> input = sine(440.0f, 0.05f, 44100, c.inputPeak);
        input[100] = c.inputPeak;  // an exact peak
        const ModuleRun run = runModule(normalize, input, 44100, {{"target_db", c.targetDb}});
        ASSERT_EQ(run.samples.size(), input.size());
        EXPECT_NEAR(peakOf(run.samples), c.expectedPeak, 1e-6f) << c.inputPeak << " " << c.targetDb;
    }
}

}  // namespace
}  // namespace nimbral::test
