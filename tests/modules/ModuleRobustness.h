// Running one module with the seed its own tests use, checking the order of its draws and that any value a
// chain code can carry leaves it well-behaved.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/ModuleBase.h"
#include "core/RandomDraws.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {

// The seed a module's own tests run with unless a test names another seed or its own generator.
inline constexpr std::uint32_t kModuleTestSeed = 7;

inline ModuleRun run(ModuleBase& module, const std::vector<float>& input, int sampleRate, ParamMap params = {},
                     std::uint32_t seed = kModuleTestSeed) {
    return runModule(module, input, sampleRate, std::move(params), seed);
}

inline ModuleRun run(ModuleBase& module, const std::vector<float>& input, int sampleRate, ParamMap params,
                     std::mt19937& rng) {
    return runModule(module, input, sampleRate, std::move(params), rng);
}

// A key the module draws when the chain leaves it unset, with the range it is drawn from.
struct DrawnKey {
    const char* key;
    float min;
    float max;
};

// Unset keys are drawn in the listed order and written back; one seed renders one result.
inline void expectDrawsInOrder(ModuleBase& module, const std::vector<DrawnKey>& keys) {
    const auto input = whiteNoise(0.2f, 8000, 0.3f);
    const ModuleRun first = run(module, input, 8000, {}, 1234);
    const ModuleRun second = run(module, input, 8000, {}, 1234);
    std::mt19937 expected(1234);
    ASSERT_EQ(first.params.size(), keys.size());
    for (const auto& k : keys) {
        const float value = drawParamValue(k.min, k.max, 50, expected);
        ASSERT_TRUE(first.params.count(k.key)) << k.key;
        EXPECT_EQ(first.params.at(k.key), value) << k.key;
    }
    EXPECT_EQ(first.samples, second.samples);
    EXPECT_FALSE(first.samples.empty());
}

// Values a chain code can carry never crash, hang, produce NaN/Inf or break the length bound: every catalogued
// key alone at its catalogue limits and at extreme values, on three inputs, then all keys at once.
inline void expectRobust(ModuleBase& module, const std::vector<DrawnKey>& catalog, double maxGrowth, bool sameLength) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> inputs = {{0.5f}, whiteNoise(0.25f, 8000, 0.8f), {}};
    for (const auto& k : catalog) {
        const std::vector<float> values = {k.min, k.max, 0.0f, -1.0f, -1.0e6f, 1.0e9f, 3.0e38f,
                                           inf, -inf, std::nanf("")};
        for (float v : values) {
            for (const auto& in : inputs) {
                const ModuleRun r = run(module, in, 8000, {{k.key, v}});
                SCOPED_TRACE(std::string(k.key) + " = " + std::to_string(v) + ", n = " + std::to_string(in.size()));
                EXPECT_EQ(r.sampleRate, 8000);
                if (sameLength) {
                    EXPECT_EQ(r.samples.size(), in.size());
                }
                EXPECT_LE(static_cast<double>(r.samples.size()), maxGrowth * static_cast<double>(in.size()));
                for (float s : r.samples) ASSERT_TRUE(std::isfinite(s));
            }
        }
    }
    for (float v : {-1.0e6f, 1.0e9f, 3.0e38f, -3.0e38f, 0.0f}) {
        ParamMap all;
        for (const auto& k : catalog) all[k.key] = v;
        const auto in = whiteNoise(0.25f, 8000, 0.8f);
        const ModuleRun r = run(module, in, 8000, all);
        SCOPED_TRACE("every key = " + std::to_string(v));
        EXPECT_LE(static_cast<double>(r.samples.size()), maxGrowth * static_cast<double>(in.size()));
        for (float s : r.samples) ASSERT_TRUE(std::isfinite(s));
    }
}

}  // namespace nimbral::test
