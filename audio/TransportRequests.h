// The commands posted to a player between two audio buffers, folded into one atomic word
// together with the playing and paused flags its callers read.
#pragma once

#include <atomic>
#include <cstdint>

namespace nimbral {

enum class PlaybackCommand : std::int32_t { None = 0, Play = 1, Pause = 2, Stop = 3 };

// Any run of play, pause, stop and seek ends where "stop (if any came), then the last
// seek after it, then the last play or pause after it" ends: a stop undoes what came
// before it, a later seek replaces an earlier one, and a seek, a play and a pause land
// in the same place whichever order they came in. So however many are posted while no
// buffer runs, what waits is this small summary and nothing grows.
struct PendingRequests {
    bool stop = false;
    std::int64_t seekFrame = -1;  // -1: no seek
    PlaybackCommand run = PlaybackCommand::None;  // None, Play or Pause

    bool empty() const { return !stop && seekFrame < 0 && run == PlaybackCommand::None; }
};

// One word so the audio thread can publish its flags only while nothing is pending,
// in a single compare-and-swap that a post from the caller's thread cannot slip past.
class TransportRequests {
public:
    // From the caller's thread. A command sets the flags it implies at once, so a caller
    // polling right after a pause or a stop already reads it paused or stopped.
    void post(PlaybackCommand command) noexcept;
    void requestSeek(std::int64_t frame) noexcept;
    // Drops a pending seek; for moving the playhead while no audio thread renders.
    void dropSeek() noexcept;
    // Clears everything; only while no audio thread renders.
    void reset() noexcept { word_.store(0); }

    // From the audio thread: takes what is pending and leaves the flags. A seek taken stays
    // readable through pendingSeek() until seekPlaced(): the place it leads to is not yet stored.
    PendingRequests take() noexcept;
    // From the audio thread, once the place and landing that the taken seek gives are stored:
    // readers find the seek's target there from now on. A seek posted since take() stays pending.
    void seekPlaced() noexcept;
    // From the audio thread: publishes the flags its state gives, unless a command
    // posted since take() is still pending (its own flags then stand).
    void publish(bool playing, bool paused) noexcept;

    // The frame of a seek still pending, or taken but not yet placed; -1 when there is none.
    // Once it reads -1 after a seek, the place the audio thread stored for it is visible.
    std::int64_t pendingSeek() const noexcept {
        const std::uint64_t word = word_.load(std::memory_order_acquire);
        return (word & (kSeek | kSeekTaken)) != 0 ? static_cast<std::int64_t>(word >> kFrameShift) : -1;
    }
    bool playing() const noexcept { return (word_.load(std::memory_order_relaxed) & kPlaying) != 0; }
    bool paused() const noexcept { return (word_.load(std::memory_order_relaxed) & kPaused) != 0; }

private:
    static constexpr std::uint64_t kRunMask = 0x3;     // 0 none, 1 play, 2 pause
    static constexpr std::uint64_t kStop = 0x4;
    static constexpr std::uint64_t kSeek = 0x8;
    static constexpr std::uint64_t kPlaying = 0x10;
    static constexpr std::uint64_t kPaused = 0x20;
    static constexpr std::uint64_t kSeekTaken = 0x40;  // the frame bits hold a seek take() handed out
    static constexpr int kFrameShift = 8;
    static constexpr std::uint64_t kFrameMask = ~std::uint64_t{0} << kFrameShift;
    static constexpr std::uint64_t kPostedMask = kRunMask | kStop | kSeek;
    static constexpr std::uint64_t kPendingMask = kPostedMask | kSeekTaken | kFrameMask;
    static constexpr std::int64_t kLargestFrame = (std::int64_t{1} << (64 - kFrameShift - 1)) - 1;

    template <typename Change>
    void update(Change change) noexcept {
        std::uint64_t old = word_.load();
        while (!word_.compare_exchange_weak(old, change(old))) {
        }
    }

    std::atomic<std::uint64_t> word_{0};
};

}  // namespace nimbral
