// The preview player's transport state machine and gliding cut-off filters: everything
// the audio thread renders for one buffer. Callers talk to it through atomic words only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/Biquad.h"
#include "audio/TransportRequests.h"

namespace nimbral {

enum class FadeState : std::int32_t {
    Idle = 0,
    FadeIn = 1,
    Playing = 2,
    SeekFadeOut = 3,
    SeekFadeIn = 4,
    PauseFadeOut = 5,
    Paused = 6,
    StopFadeOut = 7,
};

class PlaybackTransport {
public:
    static constexpr int kDefaultSampleRate = 48000;

    // Sound and transport setup; only while no audio thread renders.
    void setSound(std::vector<const float*> channels, std::int64_t frames, int channelCount, int sampleRate);
    void clearSound();
    void resetTransport();
    // Moves the playhead directly (the audio thread is not running): silent, Idle.
    void placeStopped(std::int64_t frame);

    // From the caller's thread while the audio thread may render. The next buffer applies
    // everything posted since the last one, as if one by one in the order posted.
    void post(PlaybackCommand command) { requests_.post(command); }
    void requestSeek(std::int64_t frame) { requests_.requestSeek(frame); }
    void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }
    void setLoop(bool loop) { loop_.store(loop, std::memory_order_relaxed); }
    void setCutoffs(double lowHz, double highHz);

    // Queries. Playing and paused follow the last command posted at once; the rest may be
    // one buffer old while the audio thread renders.
    std::int64_t frameCount() const { return frameCount_; }
    int channelCount() const { return channelCount_; }
    int sampleRate() const { return sampleRate_; }
    // Where the sound plays, or where it will resume: a seek shows its target from the
    // moment it is posted, not only once the fade-out before it has run.
    std::int64_t position() const;
    bool isPlaying() const { return requests_.playing(); }
    bool isPaused() const { return requests_.paused(); }
    bool isLooping() const { return loop_.load(std::memory_order_relaxed); }
    float gain() const { return gain_.load(std::memory_order_relaxed); }
    FadeState fadeState() const { return static_cast<FadeState>(fadeState_.load(std::memory_order_relaxed)); }
    float fadeLevel() const { return fadeLevel_.load(std::memory_order_relaxed); }
    float fadeStep() const { return fadeStep_; }
    double smoothedLowCut() const { return smoothedLowCut_; }
    double smoothedHighCut() const { return smoothedHighCut_; }
    bool anyStageActive() const { return anyStageActive_; }

    // Fills `frames` interleaved frames of channelCount() samples. Runs on the audio
    // thread: it never allocates, locks or logs.
    void render(float* out, int frames) noexcept;

private:
    void updateFilters(int frames) noexcept;
    void configureStages(int first, double frequency, bool highpass) noexcept;
    void resetFilterState() noexcept;
    struct Motion {
        FadeState state;
        float level;
        std::int64_t position;
        // Where the running fade-out lands: a seek's target, or -1 for where it is (a
        // pause) or 0 (a stop).
        std::int64_t landing;
    };
    // A seek's target: the frame asked for, or the sound's last one.
    std::int64_t lastFrameAtMost(std::int64_t frame) const;
    void applyRequests(Motion& m) noexcept;
    void applyPlay(Motion& m) noexcept;
    void applyPause(Motion& m) noexcept;
    void applyStop(Motion& m) noexcept;
    void applySeek(Motion& m, std::int64_t frame) noexcept;
    // A fade-out has reached silence, or the sound's end came first.
    void finishFadeOut(Motion& m) noexcept;
    // Writes one frame from `position` (or silence outside the sound) and advances.
    bool outputFrame(float* frame, std::int64_t& position, float level, float gain) noexcept;
    void writeSilence(float* frame) noexcept;

    std::vector<const float*> channelPointers_;
    std::int64_t frameCount_ = 0;
    int channelCount_ = 0;
    int sampleRate_ = kDefaultSampleRate;

    TransportRequests requests_;
    std::atomic<float> gain_{1.0f};
    std::atomic<bool> loop_{false};
    std::atomic<double> lowCutHz_{0.0};
    std::atomic<double> highCutHz_{0.0};

    std::atomic<std::int64_t> position_{0};
    std::atomic<std::int32_t> fadeState_{0};
    std::atomic<float> fadeLevel_{0.0f};
    std::atomic<std::int64_t> landing_{-1};
    float fadeStep_ = 1.0f;

    // Owned by the audio thread while it renders.
    double smoothedLowCut_ = 0.0;
    double smoothedHighCut_ = 0.0;
    std::array<BiquadCoefficients, 4> stages_{};
    std::array<bool, 4> stageActive_{};
    bool anyStageActive_ = false;
    std::vector<double> filterZ1_;
    std::vector<double> filterZ2_;
};

}  // namespace nimbral
