// A Custom render rebuilt from its used-parameter log and passed through a chain code
// renders the same samples again with the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

#include "tests/support/EngineHandle.h"
#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "generation/CustomChainGenerators.h"
#include "model/ChainCode.h"
#include "model/ChainModel.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using nimbral::test::EnginePtr;

// The engine arguments of a chain: its modules in order and every value as an override.
struct ChainArgs {
    std::vector<std::string> modules, overrideModules, overrideKeys;
    std::vector<float> values;

    explicit ChainArgs(const Chain& chain) {
        for (const auto& entry : chain) {
            if (entry.bypassed) continue;
            modules.push_back(entry.moduleId);
            for (const auto& [key, value] : entry.params) {
                overrideModules.push_back(entry.moduleId);
                overrideKeys.push_back(key);
                values.push_back(value);
            }
        }
    }
    int render(NimbralEngine* engine, PackedSeed seed, float minutes = 0.25f) const {
        std::vector<const char*> m, om, ok;
        for (const auto& s : modules) m.push_back(s.c_str());
        for (const auto& s : overrideModules) om.push_back(s.c_str());
        for (const auto& s : overrideKeys) ok.push_back(s.c_str());
        return engineGenerateCustom(engine, m.data(), static_cast<int>(m.size()), om.data(), ok.data(), values.data(),
                                    static_cast<int>(values.size()), 50, 0, minutes, seed, nullptr, nullptr);
    }
};

std::vector<UsedParam> usedParams(NimbralEngine* engine) {
    std::vector<UsedParam> records;
    char module[64], param[64];
    float value = 0.0f;
    for (int i = 0; i < engineGetUsedParamCount(engine); ++i) {
        engineGetUsedParam(engine, i, module, 64, param, 64, &value);
        records.push_back({module, param, value});
    }
    return records;
}

std::vector<float> output(NimbralEngine* engine, int channel) {
    const float* x = engineGetOutputChannel(engine, channel);
    return {x, x + engineGetOutputSampleCount(engine)};
}

TEST(ChainRoundTripRender, LogToChainCodeAndBackRendersTheSameSamples) {
    test::TempDir dir;
    const std::string path = dir.file("note.wav");
    ASSERT_TRUE(test::writeAudioFile(path, {test::sine(220, 1.5f, 22050, 0.4f), test::sine(330, 1.5f, 22050, 0.4f)},
                                     22050, 24));
    EnginePtr engine(engineCreate());
    ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);

    const PackedSeed seed = packSeed(50, 0, 0, 31337);
    for (std::uint32_t chainSeed : {42u, 7u}) {
        const ChainArgs first(randomCustomChain(chainSeed));
        ASSERT_EQ(first.render(engine.get(), seed), 0);
        const auto left = output(engine.get(), 0);
        const auto right = output(engine.get(), 1);

        const Chain rebuilt = chainFromParamRecords(usedParams(engine.get()));
        const std::string code = encodeChainCode(rebuilt, seed);
        ASSERT_FALSE(code.empty());
        const DecodedChainCode decoded = decodeChainCode(code);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.seed, seed);

        ASSERT_EQ(ChainArgs(decoded.chain).render(engine.get(), decoded.seed), 0);
        EXPECT_EQ(output(engine.get(), 0), left) << "chain seed " << chainSeed;
        EXPECT_EQ(output(engine.get(), 1), right) << "chain seed " << chainSeed;
    }
}

// Pink noise (three one-pole bands over white noise): the source the values below were found to fail on.
std::vector<float> pinkNoise(float seconds, int sampleRate, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> white(0.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(seconds * static_cast<float>(sampleRate)));
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    for (float& v : x) {
        const float w = white(rng);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        v = 0.05f * (b0 + b1 + b2 + w * 0.1848f);
    }
    return x;
}

struct PastItsRange {
    const char* module;
    std::unordered_map<std::string, float> params;
    int code;  // 0, or kEngineResultSilent where the value takes the whole sound away
};

// Values far outside their parameters' ranges travel in a chain code as they are, and the module then
// acts on the render: each of these once made its module give no output, so that the render, reported as
// a success, was paulstretch's alone. A cut so deep that it takes the whole sound away is refused as a
// silent render instead.
TEST(ChainRoundTripRender, AValuePastItsRangeFromAChainCodeActsOnTheRender) {
    test::TempDir dir;
    const std::string path = dir.file("pink.wav");
    ASSERT_TRUE(test::writeAudioFile(path, {pinkNoise(20.0f, 44100, 1), pinkNoise(20.0f, 44100, 2)}, 44100, 24));
    EnginePtr engine(engineCreate());
    ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);
    const PackedSeed seed = packSeed(50, 0, 0, 4242);

    ChainEntry paulstretch;
    paulstretch.moduleId = "paulstretch";
    ASSERT_EQ(ChainArgs(Chain{paulstretch}).render(engine.get(), seed, 0.5f), 0);
    const auto alone = output(engine.get(), 0);

    const PastItsRange cases[] = {
        {"harmonic_tremolo", {{"crossover_freq", 0.3f}}, 0},
        {"harmonic_tremolo", {{"crossover_freq", 0.0f}}, 0},
        {"spectral_freeze", {{"freeze_duration", 0.0f}}, 0},
        {"spectral_freeze", {{"freeze_duration", -1e30f}}, 0},
        {"eq_parametric", {{"high_gain_db", -280.0f}, {"high_freq", 2000.0f}}, kEngineResultSilent},
        {"eq_parametric", {{"mid1_gain_db", -700.0f}}, kEngineResultSilent},
        {"resonator", {{"brightness", -1e-40f}}, 0},
    };
    for (const PastItsRange& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "." + c.params.begin()->first);
        ChainEntry entry;
        entry.moduleId = c.module;
        entry.params = c.params;
        const DecodedChainCode decoded = decodeChainCode(encodeChainCode(Chain{paulstretch, entry}, seed));
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.chain.size(), 2u);
        for (const auto& [key, value] : c.params)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded.chain[1].params.at(key)),
                      std::bit_cast<std::uint32_t>(value));

        ASSERT_EQ(ChainArgs(decoded.chain).render(engine.get(), decoded.seed, 0.5f), c.code);
        if (c.code != 0) continue;
        const auto left = output(engine.get(), 0);
        EXPECT_EQ(left.size(), alone.size());
        EXPECT_TRUE(left != alone) << "the render is paulstretch's alone";
        EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return std::isfinite(v); }));
    }
}

}  // namespace
}  // namespace nimbral
