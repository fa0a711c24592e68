// Two channels running the spectral modules at the same time render what they render one after the other.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "modules/spectral/FrequencyShifterModule.h"
#include "modules/spectral/SpectralBlurModule.h"
#include "modules/spectral/SpectralCrosssynthModule.h"
#include "modules/spectral/SpectralFreezeModule.h"
#include "modules/spectral/SpectralGateModule.h"
#include "modules/spectral/SpectralMorphModule.h"
#include "tests/modules/SpectralTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral::spectral_test {
namespace {

using namespace nimbral::test;

// One channel's pass through every spectral module, each step with its own fresh module and
// generator as the chain runner gives them; parameters are left to the step's draws.
std::vector<std::vector<float>> renderChannel(const std::vector<float>& input, std::uint32_t seed) {
    std::vector<std::unique_ptr<ModuleBase>> chain;
    chain.push_back(std::make_unique<SpectralFreezeModule>());
    chain.push_back(std::make_unique<SpectralBlurModule>());
    chain.push_back(std::make_unique<SpectralGateModule>());
    chain.push_back(std::make_unique<SpectralMorphModule>());
    chain.push_back(std::make_unique<SpectralCrosssynthModule>());
    chain.push_back(std::make_unique<FrequencyShifterModule>());
    std::vector<std::vector<float>> results;
    std::uint32_t step = 0;
    for (auto& module : chain) {
        ParamMap params;
        if (step == 0) params = {{"freeze_duration", 3.0f}, {"phase_seed", static_cast<float>(seed)}};
        results.push_back(renderModule(*module, input, 16000, params, seed * 100 + step++).samples);
    }
    return results;
}

TEST(SpectralConcurrency, TwoChannelsAtOnceMatchTwoChannelsInTurn) {
    const auto left = whiteNoise(2.0f, 16000, 0.4f, 1);
    const auto right = sine(330.0f, 2.0f, 16000, 0.4f);
    const auto leftAlone = renderChannel(left, 1);
    const auto rightAlone = renderChannel(right, 2);

    for (int round = 0; round < 3; ++round) {
        std::vector<std::vector<float>> leftTogether, rightTogether;
        std::thread other([&] { rightTogether = renderChannel(right, 2); });
        leftTogether = renderChannel(left, 1);
        other.join();
        ASSERT_EQ(leftTogether.size(), leftAlone.size());
        for (std::size_t m = 0; m < leftAlone.size(); ++m) {
            EXPECT_FALSE(leftAlone[m].empty());
            EXPECT_EQ(leftTogether[m], leftAlone[m]) << "module " << m << ", round " << round;
            EXPECT_EQ(rightTogether[m], rightAlone[m]) << "module " << m << ", round " << round;
        }
    }
}

}  // namespace
}  // namespace nimbral::spectral_test
