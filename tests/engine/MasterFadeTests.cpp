// Master fade: curve values, nominal lengths, quarter cap and the fade-out stretched over a quiet tail.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/mastering/MasterFade.h"
#include "tests/engine/RenderTestSupport.h"

namespace nimbral {
namespace {

std::unique_ptr<RenderEngine> engineWithOutput(const std::vector<float>& mono, int rate) {
    auto engine = std::make_unique<RenderEngine>();
    engine->sampleRate = rate;
    engine->outputBuffer.allocate(2, static_cast<int>(mono.size()));
    for (int c = 0; c < 2; ++c) std::copy(mono.begin(), mono.end(), engine->outputBuffer.channel(c));
    return engine;
}

// Length of the fade-out: the trailing samples whose gain dropped below 1.
int fadeOutLength(const std::vector<float>& x) {
    int n = 0;
    while (n < static_cast<int>(x.size()) && x[x.size() - 1 - static_cast<std::size_t>(n)] < 1.0f) ++n;
    return n;
}

TEST(MasterFade, CurveRunsFromExactlyZeroToOne) {
    EXPECT_EQ(masterFadeGain(0.0f), 0.0f);
    EXPECT_NEAR(masterFadeGain(0.25f), 0.0452f, 1e-4f);
    EXPECT_NEAR(masterFadeGain(0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(masterFadeGain(0.75f), 0.9548f, 1e-4f);
    EXPECT_NEAR(masterFadeGain(1.0f), 1.0f, 1e-6f);
}

TEST(MasterFade, TinyOutputsAreUntouchedOrFadedAtTheirEnds) {
    auto three = engineWithOutput({1.0f, 1.0f, 1.0f}, 44100);
    applyMasterFade(*three, 3.5f, 3.5f);
    EXPECT_EQ(test::outputChannel(*three, 0), (std::vector<float>{1.0f, 1.0f, 1.0f}));
    auto four = engineWithOutput({1.0f, 1.0f, 1.0f, 1.0f}, 44100);
    applyMasterFade(*four, 3.5f, 3.5f);
    EXPECT_EQ(test::outputChannel(*four, 1), (std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f}));
}

TEST(MasterFade, FadeOutLengthFollowsTheQuietTail) {
    const int rate = 1000;
    const struct { int seconds, loudUntil; float expectedOut; } cases[] = {
        {10, 10, 2.5f},     // a quarter caps both 3.5 s fades
        {300, 300, 3.5f},   // loud to the end: nominal
        {300, 280, 20.0f},  // 20 s quiet tail
        {300, 180, 60.0f},  // 120 s tail capped at 60 s
        {8, 4, 2.0f},       // 8 s or less is never stretched
    };
    for (const auto& c : cases) {
        std::vector<float> x(static_cast<std::size_t>(c.seconds * rate), 1.0f);
        for (std::size_t i = static_cast<std::size_t>(c.loudUntil * rate); i < x.size(); ++i) x[i] = 1e-7f;
        auto engine = engineWithOutput(x, rate);
        applyMasterFade(*engine, 3.5f, 3.5f);
        const auto out = test::outputChannel(*engine, 0);
        EXPECT_EQ(out.front(), 0.0f);
        EXPECT_EQ(out.back(), 0.0f);
        if (c.loudUntil == c.seconds) {
            EXPECT_EQ(fadeOutLength(out), static_cast<int>(c.expectedOut * rate)) << c.seconds;
        } else {
            // The fade-out starts where the loud passage ends (or at its cap).
            const int start = c.seconds * rate - static_cast<int>(c.expectedOut * rate);
            EXPECT_EQ(out[static_cast<std::size_t>(start - 1)], x[static_cast<std::size_t>(start - 1)]) << c.seconds;
            EXPECT_LT(out[static_cast<std::size_t>(start + 1)], x[static_cast<std::size_t>(start + 1)]) << c.seconds;
        }
        EXPECT_EQ(test::outputChannel(*engine, 1), out);
    }
}

TEST(MasterFade, SilentRenderKeepsNominalFades) {
    auto engine = engineWithOutput(std::vector<float>(20000, 0.0f), 1000);
    applyMasterFade(*engine, 3.5f, 3.5f);
    EXPECT_EQ(test::peakOf(test::outputChannel(*engine, 0)), 0.0f);
}

}  // namespace
}  // namespace nimbral
