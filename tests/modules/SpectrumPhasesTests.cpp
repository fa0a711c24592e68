// The one-pass AVX2 form of giving bins new phases gives the plain three passes' bits, and the
// plain form keeps each bin's magnitude and takes its phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "modules/basic/SpectrumPhases.h"

namespace nimbral {
namespace {

TEST(SpectrumPhases, OnePassGivesTheThreePassesBitsAndKeepsMagnitudes) {
    // Bin counts with and without a ragged end; phases over several turns either way, with
    // quarter turns, zeros and non-finite values among them.
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f), angle(-20.0f, 20.0f);
    for (const int bins : {1, 8, 13, 4097}) {
        SCOPED_TRACE(bins);
        std::vector<float> spectrum(static_cast<std::size_t>(2 * bins)), phase(static_cast<std::size_t>(bins));
        for (float& v : spectrum) v = value(rng);
        for (float& p : phase) p = angle(rng);
        const float special[] = {0.0f, -0.0f, 1.5707964f, -3.1415927f, 6.2831855f,
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
        for (std::size_t k = 0; k < std::size(special) && k < phase.size(); ++k) phase[k * 3 % phase.size()] = special[k];
        if (bins > 2) spectrum[2] = std::numeric_limits<float>::quiet_NaN();

        std::vector<float> onePass = spectrum, plain = spectrum;
        PhaseScratch scratch(bins);
        givePhases(onePass.data(), phase.data(), bins, scratch);
        givePhasesPlain(plain.data(), phase.data(), bins, scratch);
        EXPECT_EQ(std::memcmp(onePass.data(), plain.data(), plain.size() * sizeof(float)), 0);

        for (int i = 0; i < bins; ++i) {
            const float p = phase[static_cast<std::size_t>(i)];
            const float re = spectrum[static_cast<std::size_t>(2 * i)], im = spectrum[static_cast<std::size_t>(2 * i + 1)];
            if (!std::isfinite(p) || !std::isfinite(re)) continue;
            const float m = std::hypot(re, im);
            EXPECT_NEAR(plain[static_cast<std::size_t>(2 * i)], m * std::cos(p), 1e-5f * (1.0f + m)) << i;
            EXPECT_NEAR(plain[static_cast<std::size_t>(2 * i + 1)], m * std::sin(p), 1e-5f * (1.0f + m)) << i;
        }
    }
}

}  // namespace
}  // namespace nimbral
