// A figure-eight plate reverberator (modulated input diffusers, two damped tank halves) and its mono runner.
#pragma once

#include <utility>

#include "core/ModuleBase.h"
#include "modules/shared/DelayLine.h"

namespace nimbral {

// An allpass on a delay line: v = u + gain * d goes into the line, d - gain * v comes out.
struct TankAllpass {
    TankLine line;
    float gain = 0.0f;
    int baseDelay = 0;  // centre of the modulated read (modulated diffusers only)

    float step(float u, float delayed) {
        const float v = u + gain * delayed;
        line.write(v);
        return delayed - gain * v;
    }
};

// Each tank on cache lines of its own: tanks run side by side on different cores and write
// their state every sample.
class alignas(64) PlateTank {
public:
    // The tank's decay, 0.45 × size + 0.5, stays within ±0.995 for sizes in this range. Beyond it the
    // feedback reaches unity and the tank's sound grows without end, to infinity over a long channel.
    static constexpr float kSmallestSize = -3.32f;
    static constexpr float kLargestSize = 1.1f;

    // Sizes and clears every line; call before the first sample. Values the tank cannot run stably
    // are limited: the size to the range above, the damping to 0..1 (a coefficient past 1 puts the
    // low-pass's pole outside the unit circle, and one below 0 lifts the highs above unity in the
    // feedback), the pre-delay to 0..1000 ms.
    void prepare(int sampleRate, float size, float damping, float preDelayMs);

    // One input sample in, the (left, right) output pair out.
    std::pair<float, float> processSample(float x);

    // The tank's four modulation sines depend on time alone, so a caller may compute them
    // elsewhere (on other cores, ahead of the signal): nextModulationArguments writes the
    // arguments of the next count samples' sines, kModulations per sample, and moves the
    // modulation on by count samples; processModulated then takes each sample with its
    // sines, static_cast<float>(std::sin(argument)). Together they give processSample's samples.
    static constexpr int kModulations = 4;
    void nextModulationArguments(double* arguments, int count);
    // The next count samples' sines themselves (kModulations per sample), moving the
    // modulation on as nextModulationArguments does.
    void nextModulationSines(float* sines, int count);
    std::pair<float, float> processModulated(float x, const float* sines);

    // Read-only views for checking the prepared geometry.
    int preDelayLength() const { return preDelay_.length(); }
    int leftDelayLength() const { return leftDelay_.length(); }
    int rightDelayLength() const { return rightDelay_.length(); }

private:
    float runHalf(TankAllpass& allpass, TankLine& delay, float input, float modulation, float& lowpassState,
                  float dampingCoefficient, float& dcIn, float& dcOut, float dcCoefficient);

    TankAllpass diffusers_[6];
    TankAllpass leftAllpass_, rightAllpass_;
    TankLine leftDelay_, rightDelay_;
    float leftLowpassState_ = 0.0f, leftDamping_ = 0.0f, rightLowpassState_ = 0.0f, rightDamping_ = 0.0f;
    float leftDcIn_ = 0.0f, leftDcOut_ = 0.0f, leftDcCoefficient_ = 0.0f;
    float rightDcIn_ = 0.0f, rightDcOut_ = 0.0f, rightDcCoefficient_ = 0.0f;
    float decay_ = 0.0f;
    float tankModRate_ = 0.0f, tankModDepth_ = 0.0f;
    float leftFeedback_ = 0.0f, rightFeedback_ = 0.0f;
    float inputModRate_ = 0.0f, inputModDepth_ = 0.0f;
    TankLine preDelay_;
    int tapA_ = 1, tapB_ = 1, tapC_ = 1, tapD_ = 1, tapE_ = 1, tapF_ = 1;
    int sampleRate_ = 0;
    double phase_[4] = {0.0, 0.0, 0.0, 0.0};
    double increment_[4] = {0.0, 0.0, 0.0, 0.0};
};

// Runs a fresh tank over input and writes (left + right) / 2 per sample.
void runPlateMono(const float* input, int count, float* output, int sampleRate, float size, float damping,
                  float preDelayMs, const CancelCheck& cancel = {});

}  // namespace nimbral
