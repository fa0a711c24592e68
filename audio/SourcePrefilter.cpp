// Pre-filter sections for a source crop and their double-precision run.
#include "audio/SourcePrefilter.h"

#include <algorithm>

namespace nimbral {

// Builds a cascade of biquad sections from the low and high cut and runs each channel's samples
// through it in order. A side that is on adds two identical sections. Filter memory carries over
// between process calls, so successive blocks must belong to the same stream and arrive in order.
std::vector<BiquadCoefficients> buildPrefilterStages(const SourceFilter& filter, double sampleRate) {
    std::vector<BiquadCoefficients> sections;
    if (!(sampleRate > 0.0)) return sections;
    const double limit = 0.45 * sampleRate;
    const double low = filter.lowCutHz > 0.0 ? std::min(filter.lowCutHz, limit) : 0.0;
    // A high cut at or above the limit is dropped, while a low cut is lowered to it: at 48000 Hz
    // the limit is 21600 Hz.
    const double high = filter.highCutHz > 0.0 && filter.highCutHz < limit ? filter.highCutHz : 0.0;
    if (low > 0.0) sections.insert(sections.end(), 2, highpassCoefficients(low, sampleRate));
    if (high > 0.0) sections.insert(sections.end(), 2, lowpassCoefficients(high, sampleRate));
    return sections;
}

SourcePrefilter::SourcePrefilter(std::vector<BiquadCoefficients> sections, int channelCount)
    : sections_(std::move(sections)), channelCount_(std::max(channelCount, 0)) {
    // One memory slot per section and channel, starting from silence.
    filterZ1_.assign(sections_.size() * static_cast<std::size_t>(channelCount_), 0.0);
    filterZ2_.assign(filterZ1_.size(), 0.0);
}

void SourcePrefilter::process(float* interleaved, long long frames) {
    if (!isActive() || interleaved == nullptr || frames <= 0) return;
    const auto channels = static_cast<std::size_t>(channelCount_);
    for (long long f = 0; f < frames; ++f) {
        float* frame = interleaved + static_cast<std::size_t>(f) * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            double x = frame[c];
            for (std::size_t s = 0; s < sections_.size(); ++s) {
                // Channels sit side by side within a section: in stereo, channel 1 of section 1
                // uses slot 3.
                const std::size_t index = c + channels * s;
                x = runBiquad(sections_[s], x, filterZ1_[index], filterZ2_[index]);
            }
            frame[c] = static_cast<float>(x);
        }
    }
}

}  // namespace nimbral
