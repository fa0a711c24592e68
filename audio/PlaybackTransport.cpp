// Per-buffer transport: short linear fades on every start, pause, stop, seek and loop
// restart, volume, and two cascaded-biquad cut-offs that glide in log frequency.
#include "audio/PlaybackTransport.h"

#include <algorithm>
#include <cmath>

namespace nimbral {
namespace {

// Renders separate channels into interleaved frames on the device's thread, while a small state
// machine fades the sound around each jump. Other threads leave requests and store loop, gain and
// cut-offs in atomics. render() moves the filters on, copies the shared state into a local Motion,
// applies the requests, steps through the frames and stores the result back. setSound(),
// clearSound() and resetTransport() change unguarded members, so they must not run beside a
// callback. resetTransport() has to follow setSound(), as it sizes filter memory and fades from
// the new channel count and rate.
constexpr double kNyquistShare = 0.45;
constexpr double kGlideRate = 33.333333333333336;  // 1 / 30 ms
constexpr double kLowCutOff = 20.0;
constexpr double kHighCutOff = 20000.0;
constexpr int kFadeDivisor = 250;  // about 4 ms fades

}  // namespace

void PlaybackTransport::setSound(std::vector<const float*> channels, std::int64_t frames, int channelCount,
                                 int sampleRate) {
    // Only the pointers are kept, so the samples must stay alive until clearSound() or the next
    // setSound().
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
    requests_.reset();
    loop_.store(false);
    position_.store(0);
    fadeState_.store(static_cast<std::int32_t>(FadeState::Idle));
    fadeLevel_.store(0.0f);
    // -1 means that no jump target is waiting.
    landing_.store(-1);
    // The wanted cut-offs survive a reset but the glided ones do not, so a filter left on sweeps
    // in again from its off frequency.
    smoothedLowCut_ = 0.0;
    smoothedHighCut_ = 0.0;
    stageActive_.fill(false);
    anyStageActive_ = false;
    // At 48000 Hz a fade takes 48000 / 250 = 192 frames. The lower bound of 1 prevents a division
    // by zero at rates under 250.
    fadeStep_ = 1.0f / static_cast<float>(std::max(1, sampleRate_ / kFadeDivisor));
    // Four stages per channel, with stage s of channel c at s * channelCount_ + c. Stages 0 and 1
    // are the low cut, 2 and 3 the high cut.
    filterZ1_.assign(static_cast<std::size_t>(4 * channelCount_), 0.0);
    filterZ2_.assign(static_cast<std::size_t>(4 * channelCount_), 0.0);
}

void PlaybackTransport::placeStopped(std::int64_t frame) {
    position_.store(frame);
    // A seek still waiting would otherwise override this place, both in position() and in the next
    // render().
    requests_.dropSeek();
    landing_.store(-1);
    fadeState_.store(static_cast<std::int32_t>(FadeState::Idle));
    fadeLevel_.store(0.0f);
}

std::int64_t PlaybackTransport::lastFrameAtMost(std::int64_t frame) const {
    // An empty sound gives 0, not -1.
    return std::min(frame, std::max<std::int64_t>(frameCount_ - 1, 0));
}

std::int64_t PlaybackTransport::position() const {
    // Looks at the newest information first: a seek not yet taken, then the target a fade-out is
    // heading for, then the frame being played. A poll right after a seek thus shows the new
    // place.
    if (const std::int64_t seek = requests_.pendingSeek(); seek >= 0) return lastFrameAtMost(seek);
    // Pairs with the release stores in render(), which come after the position's, so a reader that
    // sees a landing cleared also sees the frame it led to.
    if (const std::int64_t landing = landing_.load(std::memory_order_acquire); landing >= 0) return landing;
    return position_.load(std::memory_order_relaxed);
}

void PlaybackTransport::setCutoffs(double lowHz, double highHz) {
    // Negative values and NaN fail the comparison and become 0, which means off.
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
        // Memory is cleared only when a stage joins the signal path. Clearing it during a glide
        // would make the output jump.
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
    // A high cut at or above the limit counts as off, while a low cut is held at the limit. At
    // 44100 Hz the limit is 19845 Hz, so a high cut of 20000 Hz does nothing.
    if (!(high > 0.0) || high >= limit) high = 0.0;

    // The smoothed values keep this branch running after a cut-off is switched off, until its
    // sweep out has ended.
    if (low > 0.0 || high > 0.0 || smoothedLowCut_ > 0.0 || smoothedHighCut_ > 0.0) {
        // Taking the buffer's duration into account makes the glide equally fast for any buffer
        // size. 480 frames at 48000 Hz give k of about 0.28.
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

void PlaybackTransport::applyRequests(Motion& m) noexcept {
    const PendingRequests pending = requests_.take();
    // The order matters: applyStop() clears the landing, so it must come before a seek that sets
    // one, and Play or Pause then decides what follows the fade.
    if (pending.stop) applyStop(m);
    if (pending.seekFrame >= 0) applySeek(m, pending.seekFrame);
    if (pending.run == PlaybackCommand::Play) applyPlay(m);
    if (pending.run == PlaybackCommand::Pause) applyPause(m);
}

void PlaybackTransport::applyPlay(Motion& m) noexcept {
    switch (m.state) {
        case FadeState::Idle:
        case FadeState::Paused:
            // A sound that ran out stays at frameCount_, so playing again starts from the top.
            if (m.position >= frameCount_) m.position = 0;
            m.state = FadeState::FadeIn;
            break;
        case FadeState::PauseFadeOut:
            // Resumed before the pause went silent: rise again where it is, or cross over
            // to where a seek asked.
            m.state = m.landing >= 0 ? FadeState::SeekFadeOut : FadeState::FadeIn;
            break;
        case FadeState::StopFadeOut:
            // The stop's rewind (or a later seek) still happens; the sound then starts there.
            if (m.landing < 0) m.landing = 0;
            m.state = FadeState::SeekFadeOut;
            break;
        case FadeState::SeekFadeOut:
            break;  // it fades back in at the target anyway
        default:
            // Already sounding: a fade-in carries on, and at full level the next frame returns to
            // Playing without a dip.
            m.state = FadeState::FadeIn;
            break;
    }
}

void PlaybackTransport::applyPause(Motion& m) noexcept {
    switch (m.state) {
        case FadeState::Idle:
            // Already silent, so no fade is needed and the position stays.
            m.state = FadeState::Paused;
            m.level = 0.0f;
            break;
        case FadeState::Paused:
        case FadeState::PauseFadeOut:
            break;
        case FadeState::StopFadeOut:
            // The stop's rewind is kept: the fade ends paused at frame 0, or at a seek's target.
            if (m.landing < 0) m.landing = 0;
            m.state = FadeState::PauseFadeOut;
            break;
        case FadeState::SeekFadeOut:
            m.state = FadeState::PauseFadeOut;  // lands paused at the seek's target
            break;
        default:
            m.landing = -1;
            m.state = FadeState::PauseFadeOut;
            break;
    }
}

void PlaybackTransport::applyStop(Motion& m) noexcept {
    // Forgets the target of an earlier seek, so the stop rewinds to the start.
    m.landing = -1;
    if (m.state == FadeState::Idle || m.state == FadeState::Paused) {
        m.position = 0;
        m.state = FadeState::Idle;
        m.level = 0.0f;
    } else {
        m.state = FadeState::StopFadeOut;
    }
}

void PlaybackTransport::applySeek(Motion& m, std::int64_t frame) noexcept {
    const std::int64_t target = lastFrameAtMost(frame);
    switch (m.state) {
        case FadeState::Idle:
        case FadeState::Paused:
            // Nothing is sounding, so the position can jump at once without a click.
            m.position = target;
            break;
        case FadeState::SeekFadeOut:
        case FadeState::PauseFadeOut:
        case FadeState::StopFadeOut:
            // The running fade only gets a new target; whether it ends playing, paused or stopped
            // is unchanged.
            m.landing = target;
            break;
        default:
            m.landing = target;
            m.state = FadeState::SeekFadeOut;
            break;
    }
}

void PlaybackTransport::finishFadeOut(Motion& m) noexcept {
    m.level = 0.0f;
    switch (m.state) {
        case FadeState::SeekFadeOut:
            m.position = m.landing;
            m.state = FadeState::SeekFadeIn;
            break;
        case FadeState::PauseFadeOut:
            // A pause without a target stays on the frame where the fade ended.
            if (m.landing >= 0) m.position = m.landing;
            m.state = FadeState::Paused;
            break;
        case FadeState::StopFadeOut:
            // Without a target the landing is -1, which becomes frame 0.
            m.position = std::max<std::int64_t>(m.landing, 0);
            m.state = FadeState::Idle;
            break;
        default:
            return;
    }
    m.landing = -1;
    // Filter memory from the old place would ring into the new one, so it is cleared while the
    // level is zero.
    if (anyStageActive_) resetFilterState();
}

void PlaybackTransport::writeSilence(float* frame) noexcept { std::fill(frame, frame + channelCount_, 0.0f); }

bool PlaybackTransport::outputFrame(float* frame, std::int64_t& position, float level, float gain) noexcept {
    // Out of range gives silence and leaves the position alone; the false result tells render()
    // that no frame was played.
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
                // The sections run in series, each filtering the output of the one before with
                // memory of its own per channel.
                x = runBiquad(stages_[s], x, filterZ1_[index], filterZ2_[index]);
            }
        }
        // Level and gain come after the filters, so a fade also silences what still rings in them.
        frame[c] = static_cast<float>(x) * scale;
    }
    ++position;
    return true;
}

void PlaybackTransport::render(float* out, int frames) noexcept {
    // Runs once per buffer, so the coefficients stay constant across its frames.
    updateFilters(frames);

    Motion m{static_cast<FadeState>(fadeState_.load(std::memory_order_relaxed)),
             fadeLevel_.load(std::memory_order_relaxed), position_.load(std::memory_order_relaxed),
             landing_.load(std::memory_order_relaxed)};
    const float gain = gain_.load(std::memory_order_relaxed);
    const bool loop = loop_.load(std::memory_order_relaxed);

    applyRequests(m);
    position_.store(m.position, std::memory_order_relaxed);
    landing_.store(m.landing, std::memory_order_release);
    // Readers take a seek's target from here on, no longer from the requests: not before
    // these stores, or a read in between would find the place from before the seek.
    requests_.seekPlaced();

    for (int i = 0; i < frames; ++i) {
        float* frame = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(channelCount_);
        switch (m.state) {
            case FadeState::FadeIn:
            case FadeState::SeekFadeIn:
                m.level += fadeStep_;
                if (m.level >= 1.0f) {
                    m.level = 1.0f;
                    m.state = FadeState::Playing;
                }
                break;
            case FadeState::Playing:
                m.level = 1.0f;
                break;
            case FadeState::SeekFadeOut:
            case FadeState::PauseFadeOut:
            case FadeState::StopFadeOut:
                m.level -= fadeStep_;
                // A seek turns into a fade-in here and this frame already comes from the target at
                // level 0. After a pause or stop the check below writes silence instead.
                if (m.level <= 0.0f) finishFadeOut(m);
                break;
            default:
                m.level = 0.0f;
                break;
        }
        if (m.state == FadeState::Idle || m.state == FadeState::Paused) {
            writeSilence(frame);
            continue;
        }
        // outputFrame() has already moved on, so equality with frameCount_ means that the last
        // frame was just written.
        if (!outputFrame(frame, m.position, m.level, gain) || m.position != frameCount_) continue;

        // The sound ended on this frame: a fade-out ends here, where it was to land.
        if (m.state == FadeState::SeekFadeOut || m.state == FadeState::PauseFadeOut ||
            m.state == FadeState::StopFadeOut) {
            finishFadeOut(m);
        } else if (loop) {
            // The restart rises from zero like any other start.
            m.level = 0.0f;
            m.position = 0;
            m.state = FadeState::FadeIn;
            if (anyStageActive_) resetFilterState();
        } else {
            m.level = 0.0f;
            // The position stays at frameCount_, so progress reads 1 until a play, stop or seek
            // moves it.
            m.state = FadeState::Idle;
        }
    }

    fadeLevel_.store(m.level, std::memory_order_relaxed);
    fadeState_.store(static_cast<std::int32_t>(m.state), std::memory_order_relaxed);
    position_.store(m.position, std::memory_order_relaxed);
    landing_.store(m.landing, std::memory_order_release);
    // The range test depends on the order of the FadeState values, so a new state placed between
    // these two would count as playing. A pause is reported from the start of its fade-out.
    requests_.publish(m.state >= FadeState::FadeIn && m.state <= FadeState::SeekFadeIn,
                      m.state == FadeState::PauseFadeOut || m.state == FadeState::Paused);
}

}  // namespace nimbral
