// Folding posted commands into the pending summary, and handing it to the audio thread.
#include "audio/TransportRequests.h"

#include <algorithm>

namespace nimbral {

void TransportRequests::post(PlaybackCommand command) noexcept {
    update([command](std::uint64_t word) {
        switch (command) {
            case PlaybackCommand::Play:
                return (word & ~(kRunMask | kPaused)) | 1u | kPlaying;
            case PlaybackCommand::Pause:
                return (word & ~(kRunMask | kPlaying)) | 2u | kPaused;
            case PlaybackCommand::Stop:
                // What was pending before a stop no longer matters: the stop rewinds.
                return kStop;
            default:
                return word;
        }
    });
}

void TransportRequests::requestSeek(std::int64_t frame) noexcept {
    const auto clamped = static_cast<std::uint64_t>(std::clamp<std::int64_t>(frame, 0, kLargestFrame));
    update([clamped](std::uint64_t word) {
        return (word & ~(~std::uint64_t{0} << kFrameShift)) | kSeek | (clamped << kFrameShift);
    });
}

void TransportRequests::dropSeek() noexcept {
    update([](std::uint64_t word) { return word & (kRunMask | kStop | kPlaying | kPaused); });
}

PendingRequests TransportRequests::take() noexcept {
    std::uint64_t old = word_.load();
    while ((old & kPendingMask) != 0 && !word_.compare_exchange_weak(old, old & ~kPendingMask)) {
    }
    PendingRequests pending;
    pending.stop = (old & kStop) != 0;
    if ((old & kSeek) != 0) pending.seekFrame = static_cast<std::int64_t>(old >> kFrameShift);
    pending.run = static_cast<PlaybackCommand>(old & kRunMask);
    return pending;
}

void TransportRequests::publish(bool playing, bool paused) noexcept {
    const std::uint64_t flags = (playing ? kPlaying : 0) | (paused ? kPaused : 0);
    std::uint64_t old = word_.load();
    while ((old & kPendingMask) == 0 && (old & (kPlaying | kPaused)) != flags &&
           !word_.compare_exchange_weak(old, flags)) {
    }
}

}  // namespace nimbral
