// The seeded draws every module and the chain runner share, so one seed renders one sound.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "ModuleBase.h"

namespace nimbral {

// Beta(t, t) shape for a chaos value: 5 below 30, 2 below 70, else 0.5.
float betaShapeForChaos(int chaos);

// Chaos-shaped draw of a value in [min, max]; always takes two gamma draws.
float drawParamValue(float min, float max, int chaos, std::mt19937& rng);

// A present value (not unset, not NaN or infinite) is returned unchanged; otherwise
// one is drawn from [min, max] and written back into the context's map.
float resolveParam(const std::string& key, ModuleContext& ctx, float min, float max, std::mt19937& rng);

// resolveParam rounded half away from zero; the map keeps the unrounded value.
int resolveIntParam(const std::string& key, ModuleContext& ctx, float min, float max, std::mt19937& rng);

// u = (r >> 8) * 2^-24, in [0, 1) with 24 bits of resolution.
float unitDraw(std::mt19937& rng);

// The same integers as std::uniform_int_distribution<int>(lo, hi) on a 32-bit engine.
template <class Generator>
int uniformIntDraw(Generator& rng, int lo, int hi) {
    const std::uint32_t n = static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo) + 1u;
    if (n == 0) return static_cast<int>(static_cast<std::uint32_t>(lo) + static_cast<std::uint32_t>(rng()));
    std::uint64_t m = static_cast<std::uint64_t>(static_cast<std::uint32_t>(rng())) * n;
    std::uint32_t low = static_cast<std::uint32_t>(m);
    if (low < n) {
        const std::uint32_t t = (0u - n) % n;
        while (low < t) {
            m = static_cast<std::uint64_t>(static_cast<std::uint32_t>(rng())) * n;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<std::uint32_t>(lo) + static_cast<std::uint32_t>(m >> 32));
}

// A finite value, or fallback: modules use it on values that reach them unchecked.
float finiteOr(float value, float fallback);

// 32-bit FNV-1a over text, continuing from a given hash.
inline constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
inline constexpr std::uint32_t kFnvPrime = 16777619u;
std::uint32_t fnv1a(const std::string& text, std::uint32_t hash = kFnvOffsetBasis);
std::uint32_t fnv1aBytes(const void* data, std::size_t size, std::uint32_t hash = kFnvOffsetBasis);

// x = (h ^ h >> 16) * 73244475; seed = x ^ x >> 16.
std::uint32_t mixStepSeed(std::uint32_t hash);

}  // namespace nimbral
