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
    update([clamped](std::uint64_t word) { return (word & ~kFrameMask) | kSeek | (clamped << kFrameShift); });
}

void TransportRequests::dropSeek() noexcept {
    update([](std::uint64_t word) { return word & (kRunMask | kStop | kPlaying | kPaused); });
}

PendingRequests TransportRequests::take() noexcept {
    // A seek's frame stays in the word, marked taken: until the audio thread has stored where
    // the seek leads, the place readers would find there is still the one from before it.
    const auto taken = [](std::uint64_t word) {
        const std::uint64_t seek = (word & kSeek) != 0 ? kSeekTaken | (word & kFrameMask) : 0;
        return (word & (kPlaying | kPaused)) | seek;
    };
    std::uint64_t old = word_.load();
    while ((old & kPostedMask) != 0 && !word_.compare_exchange_weak(old, taken(old))) {
    }
    PendingRequests pending;
    pending.stop = (old & kStop) != 0;
    if ((old & kSeek) != 0) pending.seekFrame = static_cast<std::int64_t>(old >> kFrameShift);
    pending.run = static_cast<PlaybackCommand>(old & kRunMask);
    return pending;
}

void TransportRequests::seekPlaced() noexcept {
    // A seek posted since take() owns the frame bits now and stays pending; a stop has
    // already cleared them.
    const auto placed = [](std::uint64_t word) {
        return (word & kSeek) != 0 ? word & ~kSeekTaken : word & ~(kSeekTaken | kFrameMask);
    };
    std::uint64_t old = word_.load();
    while ((old & kSeekTaken) != 0 && !word_.compare_exchange_weak(old, placed(old))) {
    }
}

void TransportRequests::publish(bool playing, bool paused) noexcept {
    const std::uint64_t flags = (playing ? kPlaying : 0) | (paused ? kPaused : 0);
    std::uint64_t old = word_.load();
    while ((old & kPendingMask) == 0 && (old & (kPlaying | kPaused)) != flags &&
           !word_.compare_exchange_weak(old, flags)) {
    }
}

}  // namespace nimbral
