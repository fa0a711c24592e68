// Shared pieces of the benchmark programs: a synthetic 30 s stereo source, the Dreamscape renders
// of every style and mood preset, list arguments and peak memory.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "generation/StyleCatalog.h"

namespace nimbral::bench {

// 30 s of slowly beating partials over soft noise, different per channel, at 44.1 kHz.
inline void fillSyntheticSource(RenderEngine& engine) {
    const int rate = 44100;
    const int n = 30 * rate;
    engine.source.setSize(2, n);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    const double partials[] = {110.0, 165.0, 220.5, 331.0, 440.0, 662.0};
    for (int c = 0; c < 2; ++c) {
        float* x = engine.source.getWritePointer(c);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            double v = 0.0;
            for (int k = 0; k < 6; ++k)
                v += std::sin(2.0 * M_PI * (partials[k] * (1.0 + 0.002 * c)) * t) * (0.12 / (k + 1)) *
                     (0.6 + 0.4 * std::sin(2.0 * M_PI * 0.1 * (k + 1) * t));
            x[i] = static_cast<float>(v) + noise(rng);
        }
    }
    engine.sampleRate = rate;
    engine.sourceChannelCount = 2;
    engine.sourceProfile = analyzeTonalProfile(engine.source.getReadPointer(0), engine.source.getReadPointer(1), n, rate);
}

// One Dreamscape render: a style with the middle settings, or a mood preset with its own.
struct DreamscapeRender {
    std::string kind;  // "style" or "preset"
    std::string id;
    std::string styleId;
    const char* preset = nullptr;
    int chaos = 50, brightness = 0, stretch = 50;
};

// Every style, then every mood preset, in the catalogues' order.
inline std::vector<DreamscapeRender> dreamscapeRenders() {
    std::vector<DreamscapeRender> list;
    for (const auto& style : styleCatalog()) list.push_back({"style", style.id, style.id, nullptr, 50, 0, 50});
    for (const auto& preset : moodPresetCatalog())
        list.push_back({"preset", preset.id, preset.styleId, preset.id.c_str(), preset.chaos, preset.brightness,
                        preset.stretch});
    return list;
}

// The non-empty pieces of a comma-separated list ("paulstretch,reverb", "0.2,0.5").
inline std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// VmHWM of this process in KiB.
inline long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// 64-bit FNV-1a over the bit patterns of every output sample, channel after channel:
// comparing two builds' tables shows whether their renders are bit-identical.
inline std::uint64_t outputChecksum(NimbralEngine* engine) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto count = engineGetOutputSampleCount(engine);
    for (int c = 0; c < engineGetOutputChannelCount(engine); ++c) {
        const float* samples = engineGetOutputChannel(engine, c);
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &samples[i], sizeof bits);
            for (int b = 0; b < 4; ++b) {
                hash ^= (bits >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    }
    return hash;
}

}  // namespace nimbral::bench
