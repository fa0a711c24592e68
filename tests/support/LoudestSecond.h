// How loud a recording's loudest second is: the measure by which a room lies "X dB under" a sound.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace nimbral::test {

// The loudest RMS over `window` samples (or all of them, if fewer) of x[first, end), in dB.
inline double loudestWindowDb(const std::vector<float>& x, std::size_t first, std::size_t end, std::size_t window) {
    end = std::min(end, x.size());
    if (end <= first) return -HUGE_VAL;
    window = std::max<std::size_t>(1, std::min(window, end - first));
    double sum = 0.0, most = 0.0;
    for (std::size_t i = first; i < end; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
        if (i >= first + window) sum -= static_cast<double>(x[i - window]) * x[i - window];
        if (i + 1 >= first + window) most = std::max(most, sum);
    }
    return most > 0.0 ? 10.0 * std::log10(most / static_cast<double>(window)) : -HUGE_VAL;
}

// The RMS of x's loudest second (of all of it, if shorter), in dB.
inline double loudestSecondDb(const std::vector<float>& x, int sampleRate) {
    return loudestWindowDb(x, 0, x.size(), static_cast<std::size_t>(sampleRate));
}

// The loudest RMS over `window` samples of the channels together (their power averaged), in dB;
// a sound shorter than the window is measured with silence after it.
inline double loudestSecondDb(const std::vector<std::vector<float>>& channels, std::size_t window) {
    const std::size_t length = channels.empty() ? 0 : channels.front().size();
    if (length == 0 || window == 0) return -HUGE_VAL;
    double sum = 0.0, most = 0.0;
    for (std::size_t i = 0; i < std::max(length, window); ++i) {
        for (const auto& x : channels) {
            if (i < length) sum += static_cast<double>(x[i]) * x[i];
            if (i >= window && i - window < length) sum -= static_cast<double>(x[i - window]) * x[i - window];
        }
        most = std::max(most, sum);
    }
    return most > 0.0 ? 10.0 * std::log10(most / static_cast<double>(window * channels.size())) : -HUGE_VAL;
}

}  // namespace nimbral::test
