// Region and filter arithmetic: pure functions, no state.
#include "audio/RegionArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nimbral {
namespace {

// Keeps selections, playhead positions and cut-off frequencies inside usable ranges, and turns
// them into the labels shown for them. A selection goes through normalizeSelection, where an empty
// optional means the whole file. The fraction and slider functions come in opposite pairs, and the
// slider pair shares one logarithmic axis through sliderHz and hzToSlider, so a change to either
// needs the same change in the other. Zero hertz means a side is off, in the conversions as well
// as in the labels.
constexpr double kWholeFileMargin = 0.05;
constexpr double kShortestSelection = 0.999;
constexpr double kPlayheadMargin = 0.001;
constexpr float kSilentPeak = 0.001f;
constexpr double kLowSliderOff = 0.02;   // the outer 2 % of each slider's travel
constexpr double kHighSliderOff = 0.98;  // switches that side off

// NaN counts as the lower bound so that a broken value never escapes the range.
double clampUnit(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }

// Every equal step multiplies the frequency by the same factor: 0 gives 20 Hz, 0.5 gives 632 Hz
// and 1 gives 20000 Hz, rounded to whole hertz.
double sliderHz(double x) { return std::round(20.0 * std::pow(1000.0, clampUnit(x))); }

// Inverse of sliderHz apart from its rounding. Clamping first keeps the logarithm's argument
// between 1 and 1000 and so the result in 0..1; 200 Hz gives log(10) / log(1000), a third.
double hzToSlider(double hz) { return std::log(std::clamp(hz, 20.0, 20000.0) * 0.05) / std::log(1000.0); }

std::string sideLabel(double hz) { return hz > 0.0 ? formatFrequency(hz) : std::string("Off"); }

}  // namespace

bool SampleRegion::coversWhole(double duration, double tolerance) const {
    return start <= tolerance && end >= duration - tolerance;
}

// With a duration of 10 s, 0.03 to 9.97 counts as the whole file and gives nullopt, while 4.0 to
// 4.5 is too short and gives back the previous selection, which is not checked against this
// duration.
std::optional<SampleRegion> normalizeSelection(const std::optional<SampleRegion>& candidate,
                                               const std::optional<SampleRegion>& previous, double duration) {
    if (!(duration > 0.0) || !candidate) return std::nullopt;
    const double start = std::clamp(std::isnan(candidate->start) ? 0.0 : candidate->start, 0.0, duration);
    // Start is the lower bound here, so reversed edges such as 6 to 2 collapse to an empty region
    // at 6 and fail the length test below.
    const double end = std::clamp(std::isnan(candidate->end) ? duration : candidate->end, start, duration);
    const SampleRegion region{start, end};
    // Must come before the length test: in a sound of half a second, selecting everything means
    // the whole file, not a selection that is too short.
    if (region.coversWhole(duration, kWholeFileMargin)) return std::nullopt;
    if (end - start >= kShortestSelection) return region;
    return previous;
}

double clampPlayhead(double position, double start, double end) {
    // The playhead stops 1 ms short of the end, so 7 in a region from 2 to 5 becomes 4.999. In a
    // region shorter than that margin it rests on the start.
    const double hi = std::max(end - kPlayheadMargin, start);
    return std::min(hi, std::max(position, start));
}

bool isSelectionValid(const SampleRegion& region, double duration, double tolerance) {
    return region.start >= -tolerance && region.end <= duration + tolerance &&
           region.end - region.start >= 1.0 - tolerance;
}

// Treats the peaks as spread evenly over the duration and checks both end indices too: with 100
// peaks over 8 s, 2 to 4 s reads peaks 25 to 50. Without peaks or a duration the answer is false,
// not silent.
bool isSelectionSilent(const std::vector<float>& peaks, double duration, const SampleRegion& region) {
    if (peaks.empty() || !(duration > 0.0)) return false;
    const auto n = static_cast<long long>(peaks.size());
    const long long i0 =
        std::clamp(static_cast<long long>(static_cast<double>(n) * clampUnit(region.start / duration)), 0LL, n - 1);
    // An end at the full duration computes index n, one past the last peak; the clamp brings it
    // back and keeps at least one peak in the loop.
    const long long i1 =
        std::clamp(static_cast<long long>(static_cast<double>(n) * clampUnit(region.end / duration)), i0, n - 1);
    for (long long i = i0; i <= i1; ++i) {
        // Negated so that a NaN peak counts as sound.
        if (!(peaks[static_cast<std::size_t>(i)] < kSilentPeak)) return false;
    }
    return true;
}

std::pair<double, double> selectionToFractions(const SampleRegion& region, double duration) {
    if (!(duration > 0.0)) return {0.0, 1.0};
    return {clampUnit(region.start / duration), clampUnit(region.end / duration)};
}

SampleRegion fractionsToSelection(double a, double b, double duration) {
    SampleRegion region{duration * clampUnit(a), duration * clampUnit(b)};
    // Accepts the fractions in either order: 0.75 and 0.25 of 20 s give 5 to 15.
    if (region.start > region.end) std::swap(region.start, region.end);
    return region;
}

std::string formatMinSec(double seconds) {
    // std::round rounds halves away from zero, as the labels expect (59.5 s reads 1:00).
    const double rounded = std::round(std::isnan(seconds) ? 0.0 : std::min(std::max(seconds, 0.0), 1e15));
    // The 1e15 cap above keeps this cast within range. Minutes are not carried into hours, so 3725
    // s reads 62:05.
    const auto s = static_cast<long long>(rounded);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string formatTimeRange(const SampleRegion& region) {
    return formatMinSec(region.start) + " \u2013 " + formatMinSec(region.end);
}

SourceFilter sliderToFrequency(double lowSlider, double highSlider) {
    SourceFilter filter;
    filter.lowCutHz = lowSlider <= kLowSliderOff ? 0.0 : sliderHz(lowSlider);
    filter.highCutHz = highSlider >= kHighSliderOff ? 0.0 : sliderHz(highSlider);
    return filter;
}

std::pair<double, double> frequencyToSlider(const SourceFilter& filter) {
    const double low = filter.lowCutHz > 0.0 ? hzToSlider(filter.lowCutHz) : 0.0;
    const double high = filter.highCutHz > 0.0 ? hzToSlider(filter.highCutHz) : 1.0;
    // Keeps the high position from falling below the low one when the cut-offs cross: 2000 Hz low
    // and 200 Hz high both land on two thirds.
    return {low, std::max(low, high)};
}

std::string formatFrequency(double hz) {
    char text[64];
    if (hz < 1000.0) {
        std::snprintf(text, sizeof text, "%.0f Hz", hz);
    } else {
        const double k = hz * 0.001;
        // One decimal below 10 kHz and none from there on: 2500 gives 2.5 kHz, 12000 gives 12 kHz.
        std::snprintf(text, sizeof text, k < 10.0 ? "%.1f kHz" : "%.0f kHz", k);
    }
    return text;
}

std::string formatFilterLabel(const SourceFilter& filter) {
    return sideLabel(filter.lowCutHz) + " - " + sideLabel(filter.highCutHz);
}

}  // namespace nimbral
