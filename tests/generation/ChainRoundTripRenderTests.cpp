// A Custom render rebuilt from its used-parameter log and passed through a chain code
// renders the same samples again with the same seed.
#include <gtest/gtest.h>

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
    int render(NimbralEngine* engine, PackedSeed seed) const {
        std::vector<const char*> m, om, ok;
        for (const auto& s : modules) m.push_back(s.c_str());
        for (const auto& s : overrideModules) om.push_back(s.c_str());
        for (const auto& s : overrideKeys) ok.push_back(s.c_str());
        return engineGenerateCustom(engine, m.data(), static_cast<int>(m.size()), om.data(), ok.data(), values.data(),
                                    static_cast<int>(values.size()), 50, 0, 0.25f, seed, nullptr, nullptr);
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

}  // namespace
}  // namespace nimbral
