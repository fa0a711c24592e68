// Conversions between the editors' fractions and slider positions and the seconds and
// hertz that the preview and the crop writer use, plus the labels shown beside them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nimbral {

// A time selection of the input in seconds.
struct SampleRegion {
    double start = 0.0;
    double end = 0.0;

    bool coversWhole(double duration, double tolerance) const;
    bool operator==(const SampleRegion&) const = default;
};

// Low and high cut in Hz; a side at or below 0 is off.
struct SourceFilter {
    double lowCutHz = 0.0;
    double highCutHz = 0.0;

    bool isActive() const { return lowCutHz > 0.0 || highCutHz > 0.0; }
    bool operator==(const SourceFilter&) const = default;
};

std::optional<SampleRegion> normalizeSelection(const std::optional<SampleRegion>& candidate,
                                               const std::optional<SampleRegion>& previous, double duration);
double clampPlayhead(double position, double start, double end);
bool isSelectionValid(const SampleRegion& region, double duration, double tolerance);
bool isSelectionSilent(const std::vector<float>& peaks, double duration, const SampleRegion& region);
std::pair<double, double> selectionToFractions(const SampleRegion& region, double duration);
SampleRegion fractionsToSelection(double a, double b, double duration);

std::string formatMinSec(double seconds);
std::string formatTimeRange(const SampleRegion& region);

// Slider positions 0..1 on a logarithmic axis from 20 Hz to 20 kHz.
SourceFilter sliderToFrequency(double lowSlider, double highSlider);
std::pair<double, double> frequencyToSlider(const SourceFilter& filter);
std::string formatFrequency(double hz);
std::string formatFilterLabel(const SourceFilter& filter);

}  // namespace nimbral
