// Running one effect module as a chain step would, and measuring what comes out.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/ModuleBase.h"
#include "core/RandomDraws.h"

namespace nimbral::test {

struct ModuleRun {
    std::vector<float> samples;
    int sampleRate = 0;
    ParamMap params;  // the context's map after the call
    std::vector<std::pair<float, std::string>> reports;
};

// The seed the chain runner gives a step: per channel for decorrelated modules.
inline std::uint32_t stepSeed(std::uint32_t renderSeed, const std::string& id, int step, int channel = -1) {
    std::string text = std::to_string(renderSeed);
    text.append(":").append(id).append(":").append(std::to_string(step));
    if (channel >= 0) text.append(":").append(std::to_string(channel));
    return mixStepSeed(fnv1a(text));
}

// On a generator the caller owns, so a test can see how many values the module drew.
inline ModuleRun runModule(ModuleBase& module, const std::vector<float>& input, int sampleRate, ParamMap params,
                           std::mt19937& rng, int chaos = 50) {
    ModuleContext context;
    context.chaos = chaos;
    context.params = std::move(params);
    ModuleRun run;
    SampleBuffer out = module.process(input.data(), static_cast<int>(input.size()), sampleRate, context, rng,
                                      [&run](float p, const char* text) { run.reports.emplace_back(p, text); });
    if (out.sampleCount > 0) run.samples.assign(out.data, out.data + out.sampleCount);
    run.sampleRate = out.sampleRate;
    run.params = context.params;
    freeSampleBuffer(out);
    return run;
}

inline ModuleRun runModule(ModuleBase& module, const std::vector<float>& input, int sampleRate, ParamMap params = {},
                           std::uint32_t seed = 1, int chaos = 50) {
    std::mt19937 rng(seed);
    return runModule(module, input, sampleRate, std::move(params), rng, chaos);
}

inline bool allFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

// Amplitude of the frequency component hz (Goertzel), on samples [from, to).
inline double toneAmplitude(const std::vector<float>& x, int sampleRate, double hz, std::size_t from = 0,
                            std::size_t to = 0) {
    if (to == 0 || to > x.size()) to = x.size();
    const double w = 2.0 * M_PI * hz / sampleRate;
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        re += x[i] * std::cos(w * static_cast<double>(i));
        im -= x[i] * std::sin(w * static_cast<double>(i));
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(to - from);
}

using Reports = std::vector<std::pair<float, std::string>>;

// Same texts in the same order, values equal up to single-precision rounding.
inline ::testing::AssertionResult sameReports(const Reports& actual, const Reports& expected) {
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i)
        same = actual[i].second == expected[i].second && std::fabs(actual[i].first - expected[i].first) < 1e-6f;
    if (same) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "reports:";
    for (const auto& [v, t] : actual) failure << " (" << v << ", " << t << ")";
    return failure;
}

inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace nimbral::test
