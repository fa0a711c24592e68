// Engines with a synthetic source for the render and mastering tests.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/RenderEngineState.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {

// A source that is neither silent nor a pure tone: a tone over quiet noise.
inline std::vector<float> textureSignal(float seconds, int rate, float freq, std::uint32_t seed) {
    std::vector<float> x = sine(freq, seconds, rate, 0.4f);
    const std::vector<float> n = whiteNoise(seconds, rate, 0.1f, seed);
    // Both signals are made from the same duration and rate, so they have the same length and the
    // index is valid for both.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += n[i];
    return x;
}

// Fills in by hand the state that the render reads from a loaded source. There must be at least
// one channel, and none may be shorter than the first, whose length is used for every copy.
inline std::unique_ptr<RenderEngine> engineWithSource(const std::vector<std::vector<float>>& channels, int rate) {
    auto engine = std::make_unique<RenderEngine>();
    const int n = static_cast<int>(channels.front().size());
    engine->source.setSize(static_cast<int>(channels.size()), n);
    for (std::size_t c = 0; c < channels.size(); ++c)
        engine->source.copyFrom(static_cast<int>(c), 0, channels[c].data(), n);
    engine->sampleRate = rate;
    engine->sourceChannelCount = static_cast<int>(channels.size());
    // A mono source has no right channel, which the analysis is told by a null pointer.
    const float* right = channels.size() > 1 ? channels.back().data() : nullptr;
    engine->sourceProfile = analyzeTonalProfile(channels.front().data(), right, n, rate);
    return engine;
}

// Different tones and noise seeds keep the two channels distinct, so a swapped or duplicated
// channel can be noticed.
inline std::unique_ptr<RenderEngine> stereoEngine(float seconds, int rate) {
    return engineWithSource({textureSignal(seconds, rate, 220.0f, 1), textureSignal(seconds, rate, 330.0f, 2)}, rate);
}

// An engine whose output holds the given channels.
inline std::unique_ptr<RenderEngine> engineWithOutput(const std::vector<std::vector<float>>& channels, int rate) {
    // Sets only the rate and the output; the source and its profile keep their defaults. The first
    // channel's length sizes the buffer, so no other channel may be longer.
    auto engine = std::make_unique<RenderEngine>();
    engine->sampleRate = rate;
    engine->outputBuffer.allocate(static_cast<int>(channels.size()), static_cast<int>(channels.front().size()));
    for (std::size_t c = 0; c < channels.size(); ++c)
        std::copy(channels[c].begin(), channels[c].end(), engine->outputBuffer.channel(static_cast<int>(c)));
    return engine;
}

inline std::vector<float> outputChannel(const RenderEngine& engine, int c) {
    const float* x = engine.outputBuffer.channel(c);
    // Copies sampleCount samples, not the whole allocation, which can be larger. The copy stays
    // usable after the engine is destroyed.
    return std::vector<float>(x, x + engine.outputBuffer.sampleCount);
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, because that call may invalidate the pointer
        // from getenv.
        if (const char* old = std::getenv(name)) { had_ = true; old_ = old; }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
private:
    std::string name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty value, since the first
    // must be removed again and the second restored.
    bool had_ = false;
};

}  // namespace nimbral::test
