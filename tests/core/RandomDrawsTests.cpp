// Parameter resolution, chaos shapes, integer draws and step hashing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/RandomDraws.h"

namespace nimbral {
namespace {

// Two engines start from the same seed: one goes through resolveParam, the other straight through
// drawParamValue. Equal values show that the stored sentinel, NaN or infinity was treated as
// unset, and equal engine states show that resolving took no draw beyond those of drawParamValue.
TEST(ResolveParam, DrawsUnsetKeysOnceAndWritesThemBack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float stored : {kUnsetParam, nan, inf, -inf}) {
        ModuleContext ctx;
        ctx.params["k"] = stored;
        std::mt19937 rng(3), reference(3);
        const float v = resolveParam("k", ctx, 2.0f, 4.0f, rng);
        EXPECT_EQ(v, drawParamValue(2.0f, 4.0f, ctx.chaos, reference));
        EXPECT_EQ(ctx.params.at("k"), v);
        EXPECT_EQ(rng, reference);
        EXPECT_EQ(resolveParam("k", ctx, 2.0f, 4.0f, rng), v);
        EXPECT_EQ(rng, reference) << "a stored value must not draw again";
    }
}

TEST(ResolveParam, PresentValueIsUsedUnclampedWithoutDrawing) {
    ModuleContext ctx;
    // 12000 lies well above the upper bound of 4000, so a clamp would show up as 4000. The bounds
    // shape draws only; they do not limit a value already stored.
    ctx.params["cutoff"] = 12000.0f;
    std::mt19937 rng(1), untouched(1);
    EXPECT_EQ(resolveParam("cutoff", ctx, 200.0f, 4000.0f, rng), 12000.0f);
    EXPECT_EQ(rng, untouched);
}

// The result is 5 whatever is drawn, yet the engine must move as far as for a real range, or
// collapsing one range would shift every later draw from that engine. A gamma draw may take a
// varying number of engine outputs, so the test compares with a real draw from the same seed
// instead of counting outputs.
TEST(ResolveParam, EqualBoundsStillTakeTwoGammaDraws) {
    ModuleContext a, b;
    std::mt19937 fixed(9), drawn(9);
    EXPECT_EQ(resolveParam("x", a, 5.0f, 5.0f, fixed), 5.0f);
    resolveParam("x", b, 0.0f, 1.0f, drawn);
    EXPECT_EQ(fixed, drawn);
}

TEST(ResolveParam, IntegerFormRoundsHalvesAwayButLogsTheRawDraw) {
    ModuleContext ctx;
    std::mt19937 rng(1);
    // 2.5 must give 3 and -2.5 must give -3, where rounding halves to even would give 2 and -2.
    // Both results also lie outside the bounds 0 and 1, so the integer form does not clamp either.
    ctx.params["n"] = 2.5f;
    ctx.params["m"] = -2.5f;
    EXPECT_EQ(resolveIntParam("n", ctx, 0, 1, rng), 3);
    EXPECT_EQ(resolveIntParam("m", ctx, 0, 1, rng), -3);
    EXPECT_EQ(ctx.params.at("n"), 2.5f);
}

TEST(DrawParamValue, ChaosPicksTheBetaShapeAtItsThresholds) {
    // Each pair of neighbours straddles a threshold: 29 still has shape 5 and 30 has shape 2, 69
    // still has 2 and 70 has 0.5.
    const struct { int chaos; float shape; } cases[] = {{0, 5}, {29, 5}, {30, 2}, {69, 2}, {70, 0.5f}, {100, 0.5f}};
    for (const auto& c : cases) {
        EXPECT_EQ(betaShapeForChaos(c.chaos), c.shape) << c.chaos;
        // A beta value is g1 / (g1 + g2) from two gamma draws of the same shape, then stretched to
        // the range. With g1 = 3 and g2 = 1 it is 0.75, which gives 17.5 between 10 and 20. The
        // order matters, since swapping the two draws would give 12.5.
        std::mt19937 rng(11), reference(11);
        std::gamma_distribution<float> gamma(c.shape, 1.0f);
        const float g1 = gamma(reference), g2 = gamma(reference);
        EXPECT_FLOAT_EQ(drawParamValue(10.0f, 20.0f, c.chaos, rng), 10.0f * (g1 / (g1 + g2)) + 10.0f);
    }
}

TEST(DrawParamValue, LowChaosClustersHighChaosSpreads) {
    std::mt19937 rng(5);
    int lowEdges = 0, highEdges = 0;
    for (int i = 0; i < 2000; ++i) {
        const float lo = drawParamValue(0.0f, 1.0f, 10, rng);
        const float hi = drawParamValue(0.0f, 1.0f, 90, rng);
        ASSERT_TRUE(lo >= 0.0f && lo <= 1.0f && hi >= 0.0f && hi <= 1.0f);
        lowEdges += (lo < 0.1f || lo > 0.9f);
        highEdges += (hi < 0.1f || hi > 0.9f);
    }
    // Chaos 10 uses shape 5, which puts about 0.2% of values in the outer tenths, some 4 of 2000.
    // Chaos 90 uses shape 0.5, which puts about 41% there, some 820. The limits of 40 and 600
    // leave wide room for chance.
    EXPECT_LT(lowEdges, 40);
    EXPECT_GT(highEdges, 600);
}

TEST(UniformIntDraw, MatchesTheStandardDistributionOnTheSameEngineState) {
    // The full int range holds 2^32 values, a count that does not fit in 32 bits, so it needs care
    // in any width arithmetic. The last bound is 1500000007, which still fits an int.
    const struct { int lo, hi; } ranges[] = {{0, 0}, {-3, 3}, {0, 1}, {0, 999999}, {-2147483647 - 1, 2147483647},
                                             {5, 1 << 30}, {0, 3000000000u / 2 + 7}};
    for (const auto& r : ranges) {
        std::mt19937 ours(77), theirs(77);
        std::uniform_int_distribution<int> dist(r.lo, r.hi);
        for (int i = 0; i < 500; ++i) ASSERT_EQ(uniformIntDraw(ours, r.lo, r.hi), dist(theirs)) << r.lo << ".." << r.hi;
        // Equal states after 500 draws mean that rejected outputs were also consumed alike, not
        // just that the results agree.
        EXPECT_EQ(ours, theirs);
    }
}

TEST(UniformIntDraw, EqualBoundsConsumeExactlyOneOutput) {
    std::mt19937 rng(4), reference(4);
    EXPECT_EQ(uniformIntDraw(rng, 7, 7), 7);
    reference.discard(1);
    EXPECT_EQ(rng, reference);
}

TEST(UnitDraw, UsesTheTop24Bits) {
    std::mt19937 rng(8), reference(8);
    const float u = unitDraw(rng);
    // Shifting by 8 leaves 24 bits, which a float holds exactly, and 16777216 is 2^24. The largest
    // result is therefore 16777215 / 16777216, just below 1, with no rounding up to 1.
    EXPECT_EQ(u, static_cast<float>(reference() >> 8) / 16777216.0f);
    EXPECT_LT(u, 1.0f);
}

TEST(StepHash, FnvAndMixMatchKnownValues) {
    EXPECT_EQ(fnv1a(""), 2166136261u);
    EXPECT_EQ(fnv1a("a"), 0xe40c292cu);
    EXPECT_EQ(fnv1a("foobar"), 0xbf9cf968u);
    const std::uint32_t h = 0x12345678u;
    const std::uint32_t x = (h ^ (h >> 16)) * 73244475u;
    EXPECT_EQ(mixStepSeed(h), x ^ (x >> 16));
}

TEST(FiniteOr, ReplacesOnlyNonFiniteValues) {
    EXPECT_EQ(finiteOr(3.0f, 1.0f), 3.0f);
    EXPECT_EQ(finiteOr(std::numeric_limits<float>::infinity(), 1.0f), 1.0f);
    EXPECT_EQ(finiteOr(std::numeric_limits<float>::quiet_NaN(), 1.0f), 1.0f);
}

}  // namespace
}  // namespace nimbral
