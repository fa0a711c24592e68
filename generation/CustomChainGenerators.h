// Complete Custom chains without user input: a random well-formed chain from a seed,
// and a Dreamscape style opened as an editable chain.
#pragma once

#include <cstdint>
#include <string>

#include "model/ChainEntry.h"

namespace nimbral {

// 64-bit xorshift (13, 7, 17); a seed of 0 starts from state 1.
class ChainRng {
public:
    explicit ChainRng(std::uint32_t seed) : state_(seed == 0 ? 1u : seed) {}
    std::uint64_t step();
    double uniform();  // low 32 bits of a step over 2^32 - 1, in [0, 1]
    template <typename List>
    const auto& pick(const List& list) {
        return list[static_cast<std::size_t>(step() % list.size())];
    }

private:
    std::uint64_t state_;
};

// a / (a + b) of two uniforms raised to the exponent: symmetric about 0.5.
double drawPowerRatio(ChainRng& rng, double exponent);

Chain randomCustomChain(std::uint32_t seed);

// Unknown or generated styles give randomCustomChain(seed).
Chain chainFromStyle(int chaos, std::uint32_t seed, const std::string& styleId, int sliderValue);

}  // namespace nimbral
