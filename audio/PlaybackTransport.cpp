// Per-buffer transport: short linear fades on every start, pause, stop, seek and loop
// restart, volume, and two cascaded-biquad cut-offs that glide in log frequency.
#include "audio/PlaybackTransport.h"

#include <algorithm>
#include <cmath>

namespace nimbral {
namespace {

constexpr double kNyquistShare = 0.45;
constexpr double kGlideRate = 33.333333333333336;  // 1 / 30 ms
constexpr double kLowCutOff = 20.0;
constexpr double kHighCutOff = 20000.0;
constexpr int kFadeDivisor = 250;  // about 4 ms fades

bool isSounding(FadeState s) { return s == FadeState::FadeIn || s == FadeState::Playing || s == FadeState::SeekFadeIn; }

}  // namespace

void PlaybackTransport::setSound(std::vector<const float*> channels, std::int64_t frames, int channelCount,
                                 int sampleRate) {
    channelPointers_ = std::move(channels);
    frameCount_ = frames;
    channelCount_ = channelCount;
    sampleRate_ = sampleRate;
}

void PlaybackTransport::clearSound() {
    channelPointers_.clear();
    frameCount_ = 0;
    channelCount_ = 0;
}

void PlaybackTransport::resetTransport() {
    command_.store(0);
    seekRequest_.store(-1);
    loop_.store(false);
    position_.store(0);
    playing_.store(false);
    paused_.store(false);
    fadeState_.store(static_cast<std::int32_t>(FadeState::Idle));
    fadeLevel_.store(0.0f);
    seekTarget_.store(0);
    smoothedLowCut_ = 0.0;
    smoothedHighCut_ = 0.0;
    stageActive_.fill(false);
    anyStageActive_ = false;
    fadeStep_ = 1.0f / static_cast<float>(std::max(1, sampleRate_ / kFadeDivisor));
    filterZ1_.assign(static_cast<std::size_t>(4 * channelCount_), 0.0);
    filterZ2_.assign(static_cast<std::size_t>(4 * channelCount_), 0.0);
}

void PlaybackTransport::placeStopped(std::int64_t frame) {
    position_.store(frame);
    seekRequest_.store(-1);
    fadeState_.store(static_cast<std::int32_t>(FadeState::Idle));
    fadeLevel_.store(0.0f);
}

void PlaybackTransport::setCutoffs(double lowHz, double highHz) {
    lowCutHz_.store(lowHz > 0.0 ? lowHz : 0.0, std::memory_order_relaxed);
    highCutHz_.store(highHz > 0.0 ? highHz : 0.0, std::memory_order_relaxed);
}

void PlaybackTransport::resetFilterState() noexcept {
    std::fill(filterZ1_.begin(), filterZ1_.end(), 0.0);
    std::fill(filterZ2_.begin(), filterZ2_.end(), 0.0);
}

void PlaybackTransport::configureStages(int first, double frequency, bool highpass) noexcept {
    const double rate = static_cast<double>(sampleRate_);
    BiquadCoefficients coefficients;
    if (frequency > 0.0) {
        coefficients = highpass ? highpassCoefficients(frequency, rate) : lowpassCoefficients(frequency, rate);
    }
    for (int s = first; s < first + 2; ++s) {
        if (frequency > 0.0 && !stageActive_[s]) {
            for (int c = 0; c < channelCount_; ++c) {
                filterZ1_[static_cast<std::size_t>(s * channelCount_ + c)] = 0.0;
                filterZ2_[static_cast<std::size_t>(s * channelCount_ + c)] = 0.0;
            }
        }
        stageActive_[s] = frequency > 0.0;
        if (frequency > 0.0) stages_[s] = coefficients;
    }
}

void PlaybackTransport::updateFilters(int frames) noexcept {
    const double rate = static_cast<double>(sampleRate_);
    if (!(rate > 0.0) || filterZ1_.empty()) {
        anyStageActive_ = false;
        return;
    }
    const double limit = kNyquistShare * rate;
    double low = lowCutHz_.load(std::memory_order_relaxed);
    low = low > 0.0 ? std::min(low, limit) : 0.0;
    double high = highCutHz_.load(std::memory_order_relaxed);
    if (!(high > 0.0) || high >= limit) high = 0.0;

    if (low > 0.0 || high > 0.0 || smoothedLowCut_ > 0.0 || smoothedHighCut_ > 0.0) {
        const double k = 1.0 - std::exp(-kGlideRate * static_cast<double>(frames) / rate);
        smoothedLowCut_ = smoothCutoff(smoothedLowCut_, low, std::min(limit, kLowCutOff), k);
        smoothedHighCut_ = smoothCutoff(smoothedHighCut_, high, std::min(0.999 * limit, kHighCutOff), k);
        configureStages(0, smoothedLowCut_, true);
        configureStages(2, smoothedHighCut_, false);
        anyStageActive_ = std::any_of(stageActive_.begin(), stageActive_.end(), [](bool a) { return a; });
    } else {
        anyStageActive_ = false;
    }
}

void PlaybackTransport::applyCommand(FadeState& state, float& level, std::int64_t& position) noexcept {
    switch (static_cast<PlaybackCommand>(command_.exchange(0))) {
        case PlaybackCommand::Play:
            if (position >= frameCount_) position = 0;
            state = FadeState::FadeIn;
            break;
        case PlaybackCommand::Pause:
            if (state != FadeState::Paused) state = FadeState::PauseFadeOut;
            break;
        case PlaybackCommand::Stop:
            if (state == FadeState::Idle || state == FadeState::Paused) {
                position = 0;
                state = FadeState::Idle;
                level = 0.0f;
            } else {
                state = FadeState::StopFadeOut;
            }
            break;
        default:
            break;
    }
}

void PlaybackTransport::applySeek(FadeState& state, std::int64_t& position, std::int64_t& seekTarget) noexcept {
    const std::int64_t request = seekRequest_.exchange(-1);
    if (request < 0) return;
    seekTarget = std::min(request, std::max<std::int64_t>(frameCount_ - 1, 0));
    if (state == FadeState::Idle || state == FadeState::Paused) {
        position = seekTarget;
    } else {
        state = FadeState::SeekFadeOut;
    }
}

void PlaybackTransport::writeSilence(float* frame) noexcept { std::fill(frame, frame + channelCount_, 0.0f); }

bool PlaybackTransport::outputFrame(float* frame, std::int64_t& position, float level, float gain) noexcept {
    if (position < 0 || position >= frameCount_) {
        writeSilence(frame);
        return false;
    }
    const float scale = level * gain;
    for (int c = 0; c < channelCount_; ++c) {
        double x = static_cast<double>(channelPointers_[static_cast<std::size_t>(c)][position]);
        if (anyStageActive_) {
            for (int s = 0; s < 4; ++s) {
                if (!stageActive_[s]) continue;
                const auto index = static_cast<std::size_t>(s * channelCount_ + c);
                x = runBiquad(stages_[s], x, filterZ1_[index], filterZ2_[index]);
            }
        }
        frame[c] = static_cast<float>(x) * scale;
    }
    ++position;
    return true;
}

void PlaybackTransport::render(float* out, int frames) noexcept {
    updateFilters(frames);

    auto state = static_cast<FadeState>(fadeState_.load(std::memory_order_relaxed));
    float level = fadeLevel_.load(std::memory_order_relaxed);
    std::int64_t position = position_.load(std::memory_order_relaxed);
    std::int64_t seekTarget = seekTarget_.load(std::memory_order_relaxed);
    const float gain = gain_.load(std::memory_order_relaxed);
    const bool loop = loop_.load(std::memory_order_relaxed);

    applyCommand(state, level, position);
    applySeek(state, position, seekTarget);

    for (int i = 0; i < frames; ++i) {
        float* frame = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(channelCount_);
        bool silent = false;
        switch (state) {
            case FadeState::Idle:
            case FadeState::Paused:
                level = 0.0f;
                silent = true;
                break;
            case FadeState::FadeIn:
            case FadeState::SeekFadeIn:
                level += fadeStep_;
                if (level >= 1.0f) {
                    level = 1.0f;
                    state = FadeState::Playing;
                }
                break;
            case FadeState::Playing:
                level = 1.0f;
                break;
            case FadeState::SeekFadeOut:
                level -= fadeStep_;
                if (level <= 0.0f) {
                    level = 0.0f;
                    position = seekTarget;
                    state = FadeState::SeekFadeIn;
                    if (anyStageActive_) resetFilterState();
                }
                break;
            case FadeState::PauseFadeOut:
                level -= fadeStep_;
                if (level <= 0.0f) {
                    level = 0.0f;
                    state = FadeState::Paused;
                    silent = true;
                }
                break;
            case FadeState::StopFadeOut:
                level -= fadeStep_;
                if (level <= 0.0f) {
                    level = 0.0f;
                    position = 0;
                    state = FadeState::Idle;
                    if (anyStageActive_) resetFilterState();
                    silent = true;
                }
                break;
        }
        if (silent) {
            writeSilence(frame);
            continue;
        }
        if (!outputFrame(frame, position, level, gain) || position != frameCount_) continue;

        // The sound ended on this frame.
        level = 0.0f;
        if (state == FadeState::SeekFadeOut) {
            position = seekTarget;
            state = FadeState::SeekFadeIn;
            if (anyStageActive_) resetFilterState();
        } else if (loop && isSounding(state)) {
            position = 0;
            state = FadeState::FadeIn;
            if (anyStageActive_) resetFilterState();
        } else {
            state = FadeState::Idle;
        }
    }

    fadeLevel_.store(level, std::memory_order_relaxed);
    fadeState_.store(static_cast<std::int32_t>(state), std::memory_order_relaxed);
    seekTarget_.store(seekTarget, std::memory_order_relaxed);
    position_.store(position, std::memory_order_relaxed);
    // A play posted while this buffer ran keeps the flag that play() set up front, so a
    // poll between the two never sees a freshly started player as stopped.
    const bool playPending = command_.load() == static_cast<std::int32_t>(PlaybackCommand::Play);
    playing_.store(playPending || (state >= FadeState::FadeIn && state <= FadeState::SeekFadeIn),
                   std::memory_order_relaxed);
    paused_.store(state == FadeState::PauseFadeOut || state == FadeState::Paused, std::memory_order_relaxed);
}

}  // namespace nimbral
