// The modules whose output length a parameter sets (stutter's repeats, stretch's factor) make only what
// the chain keeps of a longer output: one sample past the kept length, each sample as in the whole
// output, so memory and time follow the render's length. An output the chain keeps whole comes whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/ModuleBase.h"
#include "modules/ModuleRegistry.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

constexpr int kRate = 8000;

std::vector<float> runKeeping(const std::string& id, const std::vector<float>& input, const ParamMap& params,
                              std::int64_t keptLength) {
    const auto module = createModule(id);
    ModuleContext context;
    context.params = params;
    context.keptLength = keptLength;
    std::mt19937 rng(3);
    SampleBuffer out = module->process(input.data(), static_cast<int>(input.size()), kRate, context, rng, nullptr);
    std::vector<float> samples(out.data, out.data + out.sampleCount);
    freeSampleBuffer(out);
    return samples;
}

struct LongOutput {
    const char* module;
    ParamMap params;
    std::vector<float> input;
};

// A tone below the modules' peak guards, so that the whole output and its first part are scaled alike.
std::vector<float> quietTone(float seconds) { return test::sine(330.0f, seconds, kRate, 0.3f); }

// Sound, then silence to the end: the stretched sound ends long before the stretched input does.
std::vector<float> toneThenSilence() {
    std::vector<float> x = quietTone(0.1f);
    x.resize(2 * kRate, 0.0f);
    return x;
}

TEST(KeptLength, OnlyWhatTheChainKeepsIsMadeAsTheWholeOutputHasIt) {
    const ParamMap everySliceRepeated = {{"slice_ms", 50.0f}, {"probability", 1.0f}, {"repeats", 1e9f},
                                         {"reverse_prob", 0.3f}, {"decay", 0.0f},     {"mode", 0.0f}};
    const LongOutput cases[] = {
        {"stutter", everySliceRepeated, quietTone(2.0f)},
        {"stretch", {{"factor", 366.0f}}, quietTone(2.0f)},
    };
    for (const LongOutput& c : cases) {
        SCOPED_TRACE(c.module);
        const std::vector<float> whole = runKeeping(c.module, c.input, c.params, -1);
        ASSERT_GT(whole.size(), 60u * kRate);

        const std::int64_t kept = 3 * kRate;
        const std::vector<float> part = runKeeping(c.module, c.input, c.params, kept);
        ASSERT_EQ(static_cast<std::int64_t>(part.size()), kept + 1);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));

        // Kept whole (its silent tail trimmed as before), and kept past its end.
        for (const std::int64_t room : {static_cast<std::int64_t>(whole.size()), std::int64_t{2} * 1800 * kRate})
            EXPECT_EQ(runKeeping(c.module, c.input, c.params, room), whole) << room;
    }
}

// A stretch whose sound ends in silence before the kept length ends there, as the whole output does;
// one whose sound goes on past the kept length is cut there, silent stretch or not.
TEST(KeptLength, AStretchEndsWhereItsSoundEnds) {
    const ParamMap factor = {{"factor", 366.0f}};
    const std::vector<float> whole = runKeeping("stretch", toneThenSilence(), factor, -1);
    ASSERT_LT(whole.size(), 60u * kRate);  // 0.1 s of sound stretched to about 37 s; the silence trimmed
    EXPECT_EQ(runKeeping("stretch", toneThenSilence(), factor, 60 * kRate), whole);

    std::vector<float> gap = toneThenSilence();  // silence from 0.1 s, then sound again from 1.5 s
    const std::vector<float> late = quietTone(0.5f);
    std::copy(late.begin(), late.end(), gap.begin() + 3 * kRate / 2);
    const std::int64_t kept = 60 * kRate;  // ends in the stretched silence
    const std::vector<float> part = runKeeping("stretch", gap, factor, kept);
    EXPECT_EQ(static_cast<std::int64_t>(part.size()), kept + 1);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), runKeeping("stretch", gap, factor, -1).begin()));
}

}  // namespace
}  // namespace nimbral
