// Capture geometry of spectral freeze, kept apart so the frame layout can be checked on its own.
#include "modules/spectral/FreezeCapture.h"

#include <algorithm>
#include <cmath>

#include "modules/shared/SoundFloor.h"

namespace nimbral::spectral {

int freezeFrameSize(float durationSec, int count) {
    int n = durationSec > 180.0f ? 32768 : 16384;
    if (count < n) n = count >= 8192 ? 8192 : (count >= 4096 ? 4096 : 2048);
    return n;
}

namespace {

// The first and last frame starts of a capture, before each is kept inside the recording.
struct CaptureBounds {
    std::int64_t start, end, lastStart;
};

CaptureBounds captureBounds(int count, int sampleRate, float position, float captureWidth, int frameSize) {
    const std::int64_t total = count;
    const std::int64_t n = frameSize;
    const std::int64_t centre = static_cast<std::int64_t>(static_cast<double>(count) * position);
    const std::int64_t width = static_cast<std::int64_t>(static_cast<double>(sampleRate) * captureWidth);
    const std::int64_t half = std::max(std::min(std::max(total - n, n), width), n) / 2;
    const std::int64_t start = std::max<std::int64_t>(0, centre - half);
    std::int64_t end = std::min(centre + half, total - n);
    if (end <= start) end = start + n;
    return {start, end, std::max<std::int64_t>(total - n, 0)};
}

// The share of the part of a capture's span (from its first frame's start to its last frame's
// end) that the frames from `heard.first` to `heard.last` of the way across it cover, that lies in
// the recording's floor runs.
double captureFloorShare(const SoundFloor& floor, int count, int sampleRate, float position, float captureWidth,
                         int frameSize, HeardFrames heard = {}) {
    const CaptureBounds b = captureBounds(count, sampleRate, position, captureWidth, frameSize);
    const std::int64_t first = std::clamp(b.start, std::int64_t{0}, b.lastStart);
    const std::int64_t last = std::clamp(b.end, std::int64_t{0}, b.lastStart);
    const auto across = [&](float share) {
        return first + static_cast<std::int64_t>(static_cast<double>(last - first) * share);
    };
    return floor.floorRunShare(across(heard.first), across(heard.last) + frameSize);
}

// Visits `position`, then the positions a block at a time on either side of it (the earlier side
// first), nearest first, anywhere in the recording, until `visit` says to stop; whether it did.
template <typename Visit>
bool nearestFirst(const SoundFloor& floor, int count, float position, Visit visit) {
    if (visit(position)) return true;
    const double centre = static_cast<double>(count) * position;
    const double step = floor.blockLength();
    for (int k = 1;; ++k) {
        bool inside = false;
        for (const double sign : {-1.0, 1.0}) {
            const double at = centre + sign * step * k;
            if (at < 0.0 || at > static_cast<double>(count)) continue;
            inside = true;
            if (visit(static_cast<float>(at / static_cast<double>(count)))) return true;
        }
        if (!inside) return false;
    }
}

// The nearest position to `position` where a capture of the given width holds no floor, if any;
// the nearest of those where the least of it does goes into `found` (with its share into `least`)
// otherwise.
bool nearestOnSound(const SoundFloor& floor, int count, int sampleRate, float position, float captureWidth,
                    int frameSize, float& found, double& least) {
    least = 2.0;
    return nearestFirst(floor, count, position, [&](float candidate) {
        const double share = captureFloorShare(floor, count, sampleRate, candidate, captureWidth, frameSize);
        if (share < least) {
            least = share;
            found = candidate;
        }
        return share == 0.0;
    });
}

}  // namespace

std::vector<std::int64_t> freezeCaptureStarts(int count, int sampleRate, float position, float captureWidth,
                                              int frameSize) {
    const int frames = std::max(10, static_cast<int>(5.0f * captureWidth));
    const CaptureBounds b = captureBounds(count, sampleRate, position, captureWidth, frameSize);
    std::vector<std::int64_t> starts(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        starts[k] =
            std::clamp(b.start + (k * (b.end - b.start)) / std::max(frames - 1, 1), std::int64_t{0}, b.lastStart);
    return starts;
}

CapturePlace captureOnSound(const SoundFloor& floor, int count, int sampleRate, CapturePlace drawn, bool widthDrawn,
                            int frameSize, HeardFrames heard) {
    if (count <= 0 || !floor.hasSound()) return drawn;
    CapturePlace place = drawn;
    double least = 1.0;
    if (nearestOnSound(floor, count, sampleRate, drawn.position, drawn.width, frameSize, place.position, least))
        return place;
    // Wider than any stretch of the sound: a drawn width narrows, half a second at a time, until a
    // capture fits the sound.
    std::vector<float> widths = {drawn.width};
    for (float width = drawn.width - kNarrowingStep; widthDrawn && width >= kNarrowestCapture;
         width -= kNarrowingStep) {
        float at = drawn.position;
        double share = 1.0;
        if (nearestOnSound(floor, count, sampleRate, drawn.position, width, frameSize, at, share)) return {at, width};
        widths.push_back(width);
    }
    // Nowhere: the frames the render reads hold as little of the floor as any width allows, and
    // of those places, the whole capture holds the least.
    double leastHeard = 2.0, leastWhole = 2.0;
    for (const float width : widths) {
        nearestFirst(floor, count, drawn.position, [&](float candidate) {
            const double share = captureFloorShare(floor, count, sampleRate, candidate, width, frameSize, heard);
            if (share > leastHeard) return false;
            const double whole = captureFloorShare(floor, count, sampleRate, candidate, width, frameSize);
            if (share < leastHeard || whole < leastWhole) {
                leastHeard = share;
                leastWhole = whole;
                place = {candidate, width};
            }
            return false;
        });
    }
    return place;
}

}  // namespace nimbral::spectral
