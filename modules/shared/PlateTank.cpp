// Plate tank geometry (lengths counted at a 29761 Hz reference rate) and its per-sample update.
#include "modules/shared/PlateTank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/FloatSines.h"

namespace nimbral {
namespace {

// Turns a mono signal into a stereo plate reverberation, one sample at a time. Each sample passes
// a pre-delay and a chain of diffusing allpasses, then enters two halves that feed each other; the
// outputs are sums of taps on both halves' delays. prepare sizes the lines and clears the state,
// so it comes before the first sample. The modulation phases depend on nothing in the audio, so
// their sines can be made in blocks ahead of processModulated, while processSample makes its own.
constexpr float kReferenceStep = 1.0f / 29761.0f;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPhaseWrap = 6283.185307179586;  // 1000 cycles: wrapping rarely keeps the sines smooth
constexpr float kMaxPreDelayMs = 1000.0f;

int fixedLength(int sampleRate, int base) {
    const float scaled = static_cast<float>(static_cast<std::int64_t>(sampleRate) * base) * kReferenceStep;
    return std::max(1, static_cast<int>(scaled));
}

// Size 0.5 gives 0.8 of the base length. For base 4453 at 44100 Hz, 3562.4 is cut to 3562, which
// scales to 5278 slots.
int sizedLength(int sampleRate, float size, int base) {
    const float a = 0.4f * static_cast<float>(base);
    const float b = 0.6f * static_cast<float>(base);
    const float reference = std::trunc(size * a + b);
    const float scaled = static_cast<float>(reference * static_cast<float>(sampleRate)) * kReferenceStep;
    return std::max(1, static_cast<int>(scaled));
}

// Removing whole cycles leaves the sines unchanged. One subtraction is enough because an increment
// is far below 1000 cycles.
void wrapPhase(double& phase) {
    if (phase > kPhaseWrap) phase -= kPhaseWrap;
}

}  // namespace

void PlateTank::prepare(int sampleRate, float size, float damping, float preDelayMs) {
    // A rate of at least 1 keeps the divisions below finite. The isfinite tests come before each
    // clamp because clamp would pass NaN through.
    sampleRate = std::max(sampleRate, 1);
    const float s = std::clamp(std::isfinite(size) ? size : 0.5f, kSmallestSize, kLargestSize);
    const float damp = std::clamp(std::isfinite(damping) ? damping : 0.5f, 0.0f, 1.0f);
    const float preMs = std::clamp(std::isfinite(preDelayMs) ? preDelayMs : 0.0f, 0.0f, kMaxPreDelayMs);
    sampleRate_ = sampleRate;

    const int fixedBases[6] = {142, 107, 379, 277, 211, 163};
    const float fixedGains[6] = {0.75f, 0.75f, 0.625f, 0.625f, 0.6f, 0.6f};
    for (int i = 0; i < 6; ++i) {
        const int length = fixedLength(sampleRate, fixedBases[i]);
        diffusers_[i].gain = fixedGains[i];
        diffusers_[i].baseDelay = length;
        // The two modulated diffusers need room for their excursion around baseDelay.
        diffusers_[i].line.resize(i < 2 ? length + 16 : length);
    }
    leftAllpass_.gain = 0.7f;
    rightAllpass_.gain = 0.7f;
    leftAllpass_.line.resize(sizedLength(sampleRate, s, 672));
    rightAllpass_.line.resize(sizedLength(sampleRate, s, 908));
    // At least 4 slots keep the cubic read inside the line even at absurdly low rates.
    leftDelay_.resize(std::max(4, sizedLength(sampleRate, s, 4453)));
    rightDelay_.resize(std::max(4, sizedLength(sampleRate, s, 4217)));
    // processModulated reads this line after writing it, so the tap at its full length is length -
    // 1 samples old. At 0 ms the single slot hands back the sample just written.
    preDelay_.resize(std::max(1, static_cast<int>(static_cast<float>(sampleRate) * preMs * 0.001f)));

    // The taps scale with the same size as the delays they read, and each base is below those of
    // its delays (the longest, 3627, against 4217), so they stay inside the lines.
    tapA_ = sizedLength(sampleRate, s, 266);
    tapB_ = sizedLength(sampleRate, s, 2974);
    tapC_ = sizedLength(sampleRate, s, 1913);
    tapD_ = sizedLength(sampleRate, s, 353);
    tapE_ = sizedLength(sampleRate, s, 3627);
    tapF_ = sizedLength(sampleRate, s, 1066);

    leftDamping_ = damp;
    rightDamping_ = damp;
    leftDcCoefficient_ = 1.0f - 188.49556f / static_cast<float>(sampleRate);
    rightDcCoefficient_ = leftDcCoefficient_;
    // Applied twice on the way from one half to the other: once when the feedback is stored, once
    // when it is added. Size 0.5 gives 0.725, so a crossing scales by about 0.526.
    decay_ = 0.45f * s + 0.5f;
    // A larger size makes the modulation slower but deeper. At size 0.5 the tank runs at 1.25 Hz
    // and swings 10 samples each way.
    inputModRate_ = (1.0f - s) * 0.2f + 0.1f;
    inputModDepth_ = 2.0f * s + 1.0f;
    tankModRate_ = (1.0f - s) * 1.5f + 0.5f;
    tankModDepth_ = 12.0f * s + 4.0f;
    const double invRate = 1.0 / static_cast<double>(sampleRate);
    increment_[0] = kTwoPi * static_cast<double>(inputModRate_) * invRate;
    // The factors 1.13 here and 1.07 below make the two oscillators of each pair drift apart
    // instead of moving in step.
    increment_[1] = kTwoPi * static_cast<double>(inputModRate_) * 1.13 * invRate;
    increment_[2] = kTwoPi * static_cast<double>(tankModRate_) * invRate;
    increment_[3] = kTwoPi * static_cast<double>(tankModRate_) * 1.07 * invRate;

    leftLowpassState_ = rightLowpassState_ = 0.0f;
    leftDcIn_ = leftDcOut_ = rightDcIn_ = rightDcOut_ = 0.0f;
    leftFeedback_ = rightFeedback_ = 0.0f;
    std::fill(std::begin(phase_), std::end(phase_), 0.0);
}

// One half of the tank: allpass into delay, a read near the delay's middle, a one-pole low-pass,
// then a DC blocker that keeps an offset from circulating in the loop. A damping of 0 passes the
// read unfiltered; 1 holds the low-pass at its zero start, so nothing is fed on.
float PlateTank::runHalf(TankAllpass& allpass, TankLine& delay, float input, float modulation, float& lowpassState,
                         float dampingCoefficient, float& dcIn, float& dcOut, float dcCoefficient) {
    delay.write(allpass.step(input, allpass.line.tap(allpass.line.length())));
    const int length = delay.length();
    float readPoint = 0.5f * static_cast<float>(length) + tankModDepth_ * modulation;
    // These bounds are the range readCubic accepts. They matter for short lines: with 4 slots and
    // a swing of 10, the read point is held within 1 to 3.
    readPoint = std::max(std::min(readPoint, static_cast<float>(length - 1)), 1.0f);
    const float r = delay.readCubic(readPoint);
    lowpassState = (1.0f - dampingCoefficient) * r + dampingCoefficient * lowpassState;
    const float y = dcCoefficient * dcOut + (lowpassState - dcIn);
    dcIn = lowpassState;
    dcOut = y;
    return y;
}

// Writes the arguments interleaved, one group per sample, and moves the phases on, so each
// sample's group must be made once and in order. The constant offsets are added only to the
// output, never stored in the phases.
void PlateTank::nextModulationArguments(double* arguments, int count) {
    for (int i = 0; i < count; ++i, arguments += kModulations) {
        arguments[0] = phase_[0];
        arguments[1] = phase_[1] + 1.2;
        arguments[2] = phase_[2];
        arguments[3] = phase_[3] + 1.5707963;
        for (int k = 0; k < kModulations; ++k) {
            phase_[k] += increment_[k];
            wrapPhase(phase_[k]);
        }
    }
}

void PlateTank::nextModulationSines(float* sines, int count) {
    // The argument buffer lives on the stack, so long requests are worked in chunks; the phases
    // carry over and leave no seam between them.
    constexpr int kChunk = 256;
    double arguments[kChunk * kModulations];
    for (int done = 0; done < count; done += kChunk) {
        const int length = std::min(kChunk, count - done);
        nextModulationArguments(arguments, length);
        sinesAsFloat(arguments, sines + static_cast<std::size_t>(done) * kModulations,
                     static_cast<std::size_t>(length) * kModulations, kModulations);
    }
}

std::pair<float, float> PlateTank::processSample(float x) {
    double arguments[kModulations];
    nextModulationArguments(arguments, 1);
    float sines[kModulations];
    for (int k = 0; k < kModulations; ++k) sines[k] = static_cast<float>(std::sin(arguments[k]));
    return processModulated(x, sines);
}

// sines holds this sample's group from nextModulationSines: the first two move the diffusers, the
// next two the tank halves. The phases are not advanced here.
std::pair<float, float> PlateTank::processModulated(float x, const float* sines) {
    preDelay_.write(x);
    float u = preDelay_.tap(preDelay_.length());

    for (int i = 0; i < 2; ++i) {
        TankAllpass& diffuser = diffusers_[i];
        // With a base delay of 210 and a depth of 2, the read moves between 208 and 212; the
        // line's 16 spare slots keep that clear of the upper bound.
        float readPoint = static_cast<float>(diffuser.baseDelay) + inputModDepth_ * sines[i];
        readPoint = std::min(std::max(readPoint, 1.0f), static_cast<float>(diffuser.line.length() - 1));
        u = diffuser.step(u, diffuser.line.readCubic(readPoint));
    }
    for (int i = 2; i < 6; ++i) u = diffusers_[i].step(u, diffusers_[i].line.tap(diffusers_[i].line.length()));
    const float c = u;

    // The left half runs first, on the right feedback of the previous sample, while the right half
    // takes the left feedback just computed. Swapping them would change the sound.
    const float yL = runHalf(leftAllpass_, leftDelay_, c + decay_ * rightFeedback_, sines[2], leftLowpassState_,
                             leftDamping_, leftDcIn_, leftDcOut_, leftDcCoefficient_);
    leftFeedback_ = decay_ * yL;
    const float yR = runHalf(rightAllpass_, rightDelay_, c + decay_ * leftFeedback_, sines[3], rightLowpassState_,
                             rightDamping_, rightDcIn_, rightDcOut_, rightDcCoefficient_);
    rightFeedback_ = decay_ * yR;

    // Read after both halves have written, so the taps count back from this sample. Each side
    // mixes both delays, with one tap of the opposite delay subtracted. No dry signal is added.
    const float left =
        0.45f * (leftDelay_.tap(tapB_) + leftDelay_.tap(tapA_) - rightDelay_.tap(tapC_) + rightDelay_.tap(tapD_));
    const float right =
        0.45f * (rightDelay_.tap(tapF_) + rightDelay_.tap(tapE_) - leftDelay_.tap(tapC_) + leftDelay_.tap(tapD_));
    return {left, right};
}

// Writes the average of the two outputs. A count of 0 or less leaves output untouched, and the
// tail still ringing after the last input sample is dropped. Each input sample is read before its
// output is written, so both may be the same buffer.
void runPlateMono(const float* input, int count, float* output, int sampleRate, float size, float damping,
                  float preDelayMs, const CancelCheck& cancel) {
    if (count <= 0) return;
    PlateTank tank;
    tank.prepare(sampleRate, size, damping, preDelayMs);
    constexpr int kChunk = 1024;
    std::vector<float> sines(static_cast<std::size_t>(kChunk) * PlateTank::kModulations);
    for (int from = 0; from < count; from += kChunk) {
        // Polled once per chunk rather than per sample: 48000 samples make 47 polls.
        cancel.poll();
        const int length = std::min(kChunk, count - from);
        tank.nextModulationSines(sines.data(), length);
        for (int i = 0; i < length; ++i) {
            const auto [left, right] =
                tank.processModulated(input[from + i], sines.data() + static_cast<std::size_t>(i) * PlateTank::kModulations);
            output[from + i] = (left + right) * 0.5f;
        }
    }
}

}  // namespace nimbral
