// Capture geometry of spectral freeze, kept apart so the frame layout can be checked on its own.
#include "modules/spectral/FreezeCapture.h"

#include <algorithm>

namespace nimbral::spectral {

int freezeFrameSize(float durationSec, int count) {
    int n = durationSec > 180.0f ? 32768 : 16384;
    if (count < n) n = count >= 8192 ? 8192 : (count >= 4096 ? 4096 : 2048);
    return n;
}

std::vector<std::int64_t> freezeCaptureStarts(int count, int sampleRate, float position, float captureWidth,
                                              int frameSize) {
    const int frames = std::max(10, static_cast<int>(5.0f * captureWidth));
    const std::int64_t total = count;
    const std::int64_t n = frameSize;
    const std::int64_t centre = static_cast<std::int64_t>(static_cast<double>(count) * position);
    const std::int64_t width = static_cast<std::int64_t>(static_cast<double>(sampleRate) * captureWidth);
    const std::int64_t half = std::max(std::min(std::max(total - n, n), width), n) / 2;
    const std::int64_t start = std::max<std::int64_t>(0, centre - half);
    std::int64_t end = std::min(centre + half, total - n);
    if (end <= start) end = start + n;
    const std::int64_t lastStart = std::max<std::int64_t>(total - n, 0);

    std::vector<std::int64_t> starts(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        starts[k] = std::clamp(start + (k * (end - start)) / std::max(frames - 1, 1), std::int64_t{0}, lastStart);
    return starts;
}

}  // namespace nimbral::spectral
