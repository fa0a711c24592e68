// Selections, playhead limits, filter sliders and the labels beside the editors.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/RegionArithmetic.h"

namespace nimbral {
namespace {

// Pins down the number handling behind the editors by calling free functions with fixed values and
// comparing what they return. The cases sit close to each limit, on both sides where it matters,
// so a changed tolerance, rounding rule or clamp shows up as a failure. No fixture or state is
// shared, so the tests can run in any order.
TEST(RegionArithmetic, NormalizeSelectionKeepsOnlyRealPartialSelections) {
    const std::optional<SampleRegion> previous = SampleRegion{5.0, 9.0};
    struct Case {
        const char* name;
        std::optional<SampleRegion> candidate;
        double duration;
        std::optional<SampleRegion> expected;
    };
    const Case cases[] = {
        {"ordinary", SampleRegion{10.0, 20.0}, 60.0, SampleRegion{10.0, 20.0}},
        {"covers the whole file", SampleRegion{0.02, 59.98}, 60.0, std::nullopt},
        {"beyond both ends", SampleRegion{-3.0, 80.0}, 60.0, std::nullopt},
        {"too short keeps the previous", SampleRegion{0.5, 1.2}, 60.0, previous},
        {"end before start collapses", SampleRegion{30.0, 10.0}, 60.0, previous},
        {"clamped into the file", SampleRegion{-1.0, 30.0}, 60.0, SampleRegion{0.0, 30.0}},
        {"no candidate", std::nullopt, 60.0, std::nullopt},
        {"no duration", SampleRegion{1.0, 5.0}, 0.0, std::nullopt},
    };
    // Three outcomes are told apart: a usable candidate is clamped and returned, a too short or
    // reversed one falls back to the previous selection, and one that spans the file within a
    // small tolerance, or has no duration to relate to, clears the selection.
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeSelection(c.candidate, previous, c.duration), c.expected) << c.name;
    }
    EXPECT_EQ(normalizeSelection(SampleRegion{0.5, 1.2}, std::nullopt, 60.0), std::nullopt);
}

// The playhead stops 0.001 short of the selection's end, so 0.7 in 0.2 to 0.6 becomes 0.599. For
// 0.3 to 0.3005 that limit would be 0.2995, before the start, and the start wins.
TEST(RegionArithmetic, PlayheadValidityAndWholeFileTests) {
    EXPECT_DOUBLE_EQ(clampPlayhead(0.05, 0.2, 0.6), 0.2);
    EXPECT_DOUBLE_EQ(clampPlayhead(0.7, 0.2, 0.6), 0.599);
    EXPECT_DOUBLE_EQ(clampPlayhead(0.4, 0.2, 0.6), 0.4);
    EXPECT_DOUBLE_EQ(clampPlayhead(0.9, 0.3, 0.3005), 0.3) << "a selection narrower than 0.001 gives its start";

    EXPECT_TRUE(isSelectionValid({-0.04, 60.04}, 60.0, 0.05));
    // The tolerance of 0.05 loosens the length check as well as the file bounds: 0.96 s passes and
    // 0.9 s fails, in line with a one-second minimum less 0.05.
    EXPECT_TRUE(isSelectionValid({10.0, 10.96}, 60.0, 0.05));
    EXPECT_FALSE(isSelectionValid({10.0, 10.9}, 60.0, 0.05));
    EXPECT_FALSE(isSelectionValid({-0.1, 30.0}, 60.0, 0.05));
    EXPECT_FALSE(isSelectionValid({30.0, 60.1}, 60.0, 0.05));

    EXPECT_TRUE((SampleRegion{0.05, 59.95}.coversWhole(60.0, 0.05)));
    EXPECT_FALSE((SampleRegion{0.06, 59.95}.coversWhole(60.0, 0.05)));
}

// Each peak covers 2 s, and the peak that holds the region's end is included. An end of 7.0 falls
// in peak 3 and stays silent, while 8.0 reaches peak 4 at 0.2. The 0.0005 peak still counts as
// silence. Without peaks or a duration the answer is not silent.
TEST(RegionArithmetic, SilenceIsJudgedOnThePeaksInsideTheRegion) {
    const std::vector<float> peaks{0.5f, 0.0f, 0.0005f, 0.0f, 0.2f};  // 5 peaks over 10 s
    EXPECT_TRUE(isSelectionSilent(peaks, 10.0, {2.0, 7.0}));
    EXPECT_FALSE(isSelectionSilent(peaks, 10.0, {2.0, 8.0}));
    EXPECT_FALSE(isSelectionSilent(peaks, 10.0, {0.0, 0.0})) << "an empty region tests exactly one peak";
    EXPECT_TRUE(isSelectionSilent(peaks, 10.0, {2.5, 2.5}));
    EXPECT_FALSE(isSelectionSilent({}, 10.0, {2.0, 7.0}));
    EXPECT_FALSE(isSelectionSilent(peaks, 0.0, {2.0, 7.0}));
    EXPECT_FALSE(isSelectionSilent(peaks, 10.0, {-5.0, 50.0}));
}

TEST(RegionArithmetic, FractionsAndSecondsConvertBothWays) {
    EXPECT_EQ(selectionToFractions({15.0, 30.0}, 60.0), std::make_pair(0.25, 0.5));
    EXPECT_EQ(selectionToFractions({-5.0, 90.0}, 60.0), std::make_pair(0.0, 1.0));
    EXPECT_EQ(selectionToFractions({15.0, 30.0}, 0.0), std::make_pair(0.0, 1.0));
    // Fractions given in reverse order are swapped, so 0.5 and 0.25 of 60 s give 15 to 30.
    EXPECT_EQ(fractionsToSelection(0.5, 0.25, 60.0), (SampleRegion{15.0, 30.0}));
    EXPECT_EQ(fractionsToSelection(-1.0, 2.0, 60.0), (SampleRegion{0.0, 60.0}));
}

// Seconds are rounded before the split into minutes, so 59.5 gives 1:00 and not 0:60. Minutes run
// past 59 without an hour field: 3725 = 62 * 60 + 5. Negative and NaN input read as zero.
TEST(RegionArithmetic, TimeLabels) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c : {Case{59.5, "1:00"}, Case{-4.0, "0:00"}, Case{3725.0, "62:05"}, Case{0.49, "0:00"},
                         Case{65.0, "1:05"}, Case{NAN, "0:00"}}) {
        EXPECT_EQ(formatMinSec(c.seconds), c.text) << c.seconds;
    }
    EXPECT_EQ(formatTimeRange({65.0, 130.0}), "1:05 \u2013 2:10");
}

// The scale is logarithmic, 20 * 1000^position, so the middle gives 632.46, rounded to 632 Hz.
// Positions up to 0.02 from either end mean off; 0.021 is the first step past that and gives 23
// Hz.
TEST(RegionArithmetic, SlidersMapToWholeHertzWithOffAtTheEnds) {
    struct Case {
        double low;
        double high;
        SourceFilter expected;
    };
    for (const Case c : {Case{0.0, 1.0, {0.0, 0.0}}, Case{0.5, 0.5, {632.0, 632.0}}, Case{0.02, 0.98, {0.0, 0.0}},
                         Case{0.021, 0.979, {20.0 * std::pow(1000.0, 0.021), 20.0 * std::pow(1000.0, 0.979)}}}) {
        const SourceFilter f = sliderToFrequency(c.low, c.high);
        EXPECT_EQ(f.lowCutHz, std::round(c.expected.lowCutHz)) << c.low;
        EXPECT_EQ(f.highCutHz, std::round(c.expected.highCutHz)) << c.high;
    }
    EXPECT_EQ(frequencyToSlider({0.0, 0.0}), std::make_pair(0.0, 1.0));
    EXPECT_DOUBLE_EQ(frequencyToSlider({0.0, 20000.0}).second, 1.0);
    EXPECT_NEAR(frequencyToSlider({632.0, 0.0}).first, 0.5, 1e-3);
    // On its own 300 Hz would sit near 0.39 and 5000 Hz near 0.80, yet crossed cuts must put both
    // handles in one place.
    EXPECT_EQ(frequencyToSlider({5000.0, 300.0}).second, frequencyToSlider({5000.0, 300.0}).first)
        << "the high handle never sits below the low one";
    EXPECT_DOUBLE_EQ(frequencyToSlider({5.0, 90000.0}).first, 0.0);
}

// Unit and decimals are chosen from the value before rounding: 999.6 stays in Hz and prints as
// 1000 Hz, and 9999 still gets its decimal as 10.0 kHz.
TEST(RegionArithmetic, FrequencyAndFilterLabels) {
    struct Case {
        double hz;
        const char* text;
    };
    for (const Case c : {Case{80.0, "80 Hz"}, Case{999.6, "1000 Hz"}, Case{1000.0, "1.0 kHz"}, Case{9999.0, "10.0 kHz"},
                         Case{12000.0, "12 kHz"}}) {
        EXPECT_EQ(formatFrequency(c.hz), c.text) << c.hz;
    }
    EXPECT_EQ(formatFilterLabel({0.0, 5000.0}), "Off - 5.0 kHz");
    EXPECT_EQ(formatFilterLabel({0.0, 0.0}), "Off - Off");
    EXPECT_EQ(formatFilterLabel({80.0, 12000.0}), "80 Hz - 12 kHz");
}

}  // namespace
}  // namespace nimbral
