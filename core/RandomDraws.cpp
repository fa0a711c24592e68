// Parameter draws, unit and integer draws, and the FNV-1a step hashing.
#include "RandomDraws.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace nimbral {
namespace {

// Told by the bits: with denormals read as zero, a classification by comparison calls them 0.
bool isDenormalBits(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    return (bits & 0x7f800000u) == 0 && (bits & 0x007fffffu) != 0;
}

}  // namespace

float betaShapeForChaos(int chaos) {
    if (chaos < 30) return 5.0f;
    if (chaos < 70) return 2.0f;
    return 0.5f;
}

float drawParamValue(float min, float max, int chaos, std::mt19937& rng) {
    std::gamma_distribution<float> gamma(betaShapeForChaos(chaos), 1.0f);
    const float g1 = gamma(rng);
    const float g2 = gamma(rng);
    const float sum = g1 + g2;
    const float b = (sum != 0.0f && !std::isnan(sum)) ? g1 / sum : 0.5f;
    if (min == max) return min;
    return (max - min) * b + min;
}

float resolveParam(const std::string& key, ModuleContext& ctx, float min, float max, std::mt19937& rng) {
    auto it = ctx.params.find(key);
    if (it != ctx.params.end() && it->second != kUnsetParam && std::isfinite(it->second)) {
        // A denormal is 0 to a render thread's arithmetic (it flushes them), but not to every library
        // function or comparison the compiler picks: 0 raised to a negative denormal is infinite. So a
        // module takes it as the 0 it stands for.
        if (isDenormalBits(it->second)) return 0.0f;
        return it->second;
    }
    const float value = drawParamValue(min, max, ctx.chaos, rng);
    ctx.params[key] = value;
    return value;
}

int resolveIntParam(const std::string& key, ModuleContext& ctx, float min, float max, std::mt19937& rng) {
    const float v = resolveParam(key, ctx, min, max, rng);
    if (!std::isfinite(v)) return 0;
    const float r = std::round(v);
    if (r >= 2147483647.0f) return 2147483647;
    if (r <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(r);
}

float unitDraw(std::mt19937& rng) {
    return static_cast<float>(rng() >> 8) * (1.0f / 16777216.0f);
}

float finiteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

std::uint32_t fnv1aBytes(const void* data, std::size_t size, std::uint32_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}

std::uint32_t fnv1a(const std::string& text, std::uint32_t hash) {
    return fnv1aBytes(text.data(), text.size(), hash);
}

std::uint32_t mixStepSeed(std::uint32_t h) {
    std::uint32_t x = (h ^ (h >> 16)) * 73244475u;
    return x ^ (x >> 16);
}

}  // namespace nimbral
