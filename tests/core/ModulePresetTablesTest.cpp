// Checks the preset tables' contents and how a selecting value picks an entry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/ModulePresetTables.h"

using namespace nimbral;

namespace {

// A template because the tables hold different value types, float ratios in some and int semitones
// in others.
template <typename Table>
void expectNonEmptyEntries(const Table& table) {
    for (const auto& entry : table) {
        EXPECT_FALSE(entry.name.empty());
        EXPECT_FALSE(entry.values.empty()) << entry.name;
    }
}

// std::span has no equality operator, so the lists are copied into vectors to be compared.
template <typename T>
std::vector<T> toVector(std::span<const T> values) {
    return {values.begin(), values.end()};
}

}  // namespace

TEST(ModulePresetTables, EntriesInOrderWithTheirValues) {
    expectNonEmptyEntries(polyrhythmPatterns);
    expectNonEmptyEntries(chordShapes);
    expectNonEmptyEntries(resonatorTunings);
    expectNonEmptyEntries(harmonicShiftScales);

    // Entries are picked by position, so one inserted in the middle would shift all those after
    // it. The names and values here pin that order.
    EXPECT_EQ(polyrhythmPatterns[0].name, "simple");
    EXPECT_EQ(polyrhythmPatterns[11].name, "slow_drift");
    EXPECT_EQ(toVector(polyrhythmPatterns[9].values), (std::vector<float>{1.0f, 1.618f, 2.618f}));
    EXPECT_EQ(toVector(polyrhythmPatterns[5].values), (std::vector<float>{3, 4, 5, 7}));

    // Negative intervals are voices below the source.
    EXPECT_EQ(toVector(chordShapes[2].values), (std::vector<int>{-12}));
    EXPECT_EQ(toVector(chordShapes[3].values), (std::vector<int>{7, -5}));
    EXPECT_EQ(toVector(chordShapes[14].values), (std::vector<int>{-12, -5}));
    EXPECT_EQ(chordShapes[15].name, "shimmer");

    EXPECT_EQ(resonatorTunings[9].name, "bells");
    EXPECT_EQ(toVector(resonatorTunings[9].values), (std::vector<float>{1.0f, 2.0f, 2.4f, 3.0f, 4.2f}));
    EXPECT_EQ(toVector(resonatorTunings[7].values), (std::vector<float>{0.5f, 0.67f, 1.0f}));
    EXPECT_EQ(resonatorRootFrequencies[0], 65.41f);
    // The roots rise by semitones from index 0: nine steps up, 65.41 * 2^(9/12) is 110.
    EXPECT_EQ(resonatorRootFrequencies[9], 110.0f);
    EXPECT_EQ(resonatorRootFrequencies[11], 123.47f);

    EXPECT_EQ(harmonicShiftScales[13].name, "diminished");
    EXPECT_EQ(toVector(harmonicShiftScales[13].values), (std::vector<int>{0, 2, 3, 5, 6, 8, 9, 11}));
    // Every scale starts on its root and rises strictly within one octave, so no degree is
    // repeated and 12 never appears.
    for (const auto& scale : harmonicShiftScales) {
        EXPECT_EQ(scale.values.front(), 0) << scale.name;
        for (std::size_t i = 1; i < scale.values.size(); ++i) EXPECT_LT(scale.values[i - 1], scale.values[i]) << scale.name;
        EXPECT_LT(scale.values.back(), 12) << scale.name;
    }
}

// The longest lists are those of bells with 5 values and diminished with 8. Adding a longer entry
// fails here.
TEST(ModulePresetTables, LongestListsAreTheDocumentedOnes) {
    std::size_t longestTuning = 0, longestScale = 0;
    for (const auto& t : resonatorTunings) longestTuning = std::max(longestTuning, t.values.size());
    for (const auto& s : harmonicShiftScales) longestScale = std::max(longestScale, s.values.size());
    EXPECT_EQ(longestTuning, 5u);
    EXPECT_EQ(longestScale, 8u);
}

TEST(ModulePresetTables, SelectingValueWrapsIntoTheTable) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        std::size_t expected;
    };
    // The fraction is dropped towards zero before wrapping, so 25.5 becomes 25 and then 1, and
    // -0.5 becomes 0 where rounding down would lead to 11. Negative values count back from the
    // end: -13 wraps to 11. Values that are not finite pick entry 0.
    const Case cases[] = {
        {0.0f, 0},  {11.0f, 11}, {11.9f, 11}, {12.0f, 0}, {25.5f, 1},  {-1.0f, 11},
        {-0.5f, 0}, {-13.0f, 11}, {nan, 0},   {inf, 0},   {-inf, 0},
    };
    for (const auto& c : cases) {
        const std::size_t index = presetIndexFor(c.value, polyrhythmPatterns.size());
        EXPECT_EQ(index, c.expected) << c.value;
        EXPECT_LT(index, polyrhythmPatterns.size()) << c.value;
    }
    // Far too large for any built-in integer type, so only the range of the result is checked.
    EXPECT_LT(presetIndexFor(3.0e38f, 12), 12u);
    // An empty table also gives 0, which is no valid index there, so the result can't be used
    // without checking the size.
    EXPECT_EQ(presetIndexFor(5.0f, 0), 0u);
}
