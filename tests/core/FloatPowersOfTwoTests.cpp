// Powers of two in bulk are the C library's exp2f, bit for bit, across the whole float range.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/FloatPowersOfTwo.h"

namespace nimbral {
namespace {

TEST(FloatPowersOfTwo, AreTheLibrarysOwnBitForBit) {
    // Every 1021st bit pattern (both signs, every exponent, special values among them), a
    // million running up from 0.01 (the size of the rates' exponents), then the edges of the
    // special cases, in an array whose length leaves a remainder of single values.
    std::vector<float> x;
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 1021) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    for (std::uint32_t k = 0; k < 1000000; ++k)
        x.push_back(std::bit_cast<float>(std::bit_cast<std::uint32_t>(0.01f) + k));
    for (const float v : {127.99999f, 128.0f, -128.0f, -149.5f, -150.0f, 0.0f, -0.0f, 1e-30f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()})
        x.push_back(v);
    x.push_back(0.01f);
    std::vector<float> out(x.size());
    powersOfTwo(x.data(), out.data(), x.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float expected = std::exp2(x[i]);
        if (std::bit_cast<std::uint32_t>(out[i]) != std::bit_cast<std::uint32_t>(expected) &&
            !(std::isnan(out[i]) && std::isnan(expected)) && ++wrong <= 5)
            ADD_FAILURE() << "2^" << x[i] << ": " << out[i] << " instead of " << expected;
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace nimbral
