// Micro drift: three slow two-oscillator modulations (pitch, level, time shift) applied in place.
#include "modules/modulation/MicroDriftModule.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/RandomDraws.h"

namespace nimbral {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kAngleWrap = 62831.853;

// One sine of a two-oscillator pair. The angle advances exactly as a per-sample
// sin(angle) would see it (double precision, wrapped at 10000 turns); the value comes
// from a rotation recurrence that is re-anchored on sin/cos of the true angle every
// 256 samples and at each wrap. It stays within about 1e-12 of sin(angle) (rarely one
// float ulp apart after rounding) at a fraction of the cost: renders run to tens of
// millions of samples per stage and two sines per sample each.
class Oscillator {
public:
    Oscillator(float rateHz, double startPhase, int sampleRate)
        : angle_(startPhase), step_(kTwoPi * static_cast<double>(rateHz) / static_cast<double>(sampleRate)),
          stepSin_(std::sin(step_)), stepCos_(std::cos(step_)) {
        anchor();
    }
    float next() {
        const float v = static_cast<float>(sin_);
        angle_ += step_;
        bool wrapped = false;
        if (angle_ > kAngleWrap) {
            angle_ -= kAngleWrap;
            wrapped = true;
        }
        if (wrapped || ++sinceAnchor_ == kAnchorInterval) {
            anchor();
        } else {
            const double s = sin_ * stepCos_ + cos_ * stepSin_;
            cos_ = cos_ * stepCos_ - sin_ * stepSin_;
            sin_ = s;
        }
        return v;
    }
private:
    static constexpr int kAnchorInterval = 256;
    void anchor() {
        sin_ = std::sin(angle_);
        cos_ = std::cos(angle_);
        sinceAnchor_ = 0;
    }
    double angle_;
    double step_;
    double stepSin_, stepCos_;
    double sin_ = 0.0, cos_ = 1.0;
    int sinceAnchor_ = 0;
};

// Present values are limited to what the stages can process without overflowing
// (the default ranges sit far inside the limits).
float resolveLimited(const char* key, ModuleContext& ctx, float min, float max, float limit, std::mt19937& rng) {
    return std::min(resolveParam(key, ctx, min, max, rng), limit);
}

float drawStartPhase(std::mt19937& rng) {
    return static_cast<float>(rng() >> 8) * (6.28318f / 16777216.0f);
}

// Linear interpolation at a clamped read position.
float readAt(const float* x, int n, double pos) {
    pos = std::clamp(pos, 0.0, static_cast<double>(n - 1));
    const int k = std::clamp(static_cast<int>(pos), 0, n - 1);
    const float f = static_cast<float>(pos - k);
    return (1.0f - f) * x[k] + f * x[std::min(k + 1, n - 1)];
}

}  // namespace

void MicroDriftModule::applyMicroDrift(float* x, int n, int sampleRate, ModuleContext& ctx, std::mt19937& rng,
                                       ModuleProgress progress) const {
    const float detune = resolveLimited("detune_cents", ctx, 1.5f, 4.0f, 1200.0f, rng);
    const float depth = resolveLimited("tremolo_depth", ctx, 0.005f, 0.02f, 1.0f, rng);
    const float shiftMs = resolveLimited("stereo_shift_ms", ctx, 0.1f, 0.5f, 1000.0f, rng);
    const float intensity = resolveLimited("intensity", ctx, 0.5f, 1.0f, 10.0f, rng);
    if (progress) progress(0.0f, "micro_drift");
    const float p1 = drawStartPhase(rng);
    const float p2 = drawStartPhase(rng);
    const float p3 = drawStartPhase(rng);
    const bool canRun = x != nullptr && n > 0 && sampleRate > 0;
    const bool pitch = detune > 0.1f && intensity > 0.01f;
    const bool level = depth > 0.001f && intensity > 0.01f;
    const int shift = static_cast<int>(static_cast<float>(sampleRate) * shiftMs * 0.001f);
    const bool timing = shiftMs > 0.01f && intensity > 0.01f && canRun && shift > 0 && shift < n / 2;

    // The three stages run as pitch, then level, then timing, each on the previous
    // one's result; the level stage rides along in the first pass that walks the
    // samples, and the samples move between the channel and one scratch buffer with
    // no copy where a stage can write straight into the other.
    ScopedSampleBuffer scratchHolder(canRun && (pitch || timing) ? makeSampleBuffer(nullptr, n) : SampleBuffer{});
    float* scratch = scratchHolder.get().data;
    const float* current = x;
    if (canRun && (pitch || level)) {
        Oscillator pitchA(0.023f, p1, sampleRate), pitchB(0.023f * 1.618034f, static_cast<double>(p1 + 1.0f), sampleRate);
        Oscillator levelA(0.037f, p2, sampleRate), levelB(0.037f * 1.7320508f, static_cast<double>(p2 + 0.7f), sampleRate);
        const float scale = detune * intensity / 1200.0f;
        const float amount = intensity * depth;
        if (pitch) {
            double acc = 0.0;
            for (int i = 0; i < n; ++i) {
                ctx.cancel.pollAt(i);
                const float ratio = std::exp2((0.6f * pitchA.next() + 0.4f * pitchB.next()) * scale);
                acc += static_cast<double>(ratio) - 1.0;
                float v = readAt(x, n, static_cast<double>(i) + acc);
                if (level) {
                    const float va = levelA.next();
                    const float vb = levelB.next();
                    v *= 1.0f - (va + vb) * 0.5f * amount;
                }
                scratch[i] = v;
            }
            current = scratch;
        } else {
            for (int i = 0; i < n; ++i) {
                ctx.cancel.pollAt(i);
                const float va = levelA.next();
                const float vb = levelB.next();
                x[i] *= 1.0f - (va + vb) * 0.5f * amount;
            }
        }
    }
    if (pitch && progress) progress(0.35f, "micro_drift");
    if (level && progress) progress(0.7f, "micro_drift");

    if (timing) {
        Oscillator a(0.019f, p3, sampleRate), b(0.019f * 1.618034f, static_cast<double>(p3 + 2.1f), sampleRate);
        const float swing = static_cast<float>(shift) * intensity;
        float* target = current == x ? scratch : x;
        for (int i = 0; i < n; ++i) {
            ctx.cancel.pollAt(i);
            const float va = a.next();
            const float vb = b.next();
            const float offset = ((vb + 1.0f) * 0.4f + (va + 1.0f) * 0.6f - 1.0f) * swing;
            target[i] = readAt(current, n, static_cast<double>(i) + offset);
        }
        current = target;
    }
    if (canRun && current != x) std::copy(current, current + n, x);
    if (progress) progress(1.0f, "micro_drift");
}

SampleBuffer MicroDriftModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                       std::mt19937& rng, ModuleProgress progress) {
    ScopedSampleBuffer result(makeSampleBuffer(input, std::max(count, 0)));
    result.get().sampleRate = sampleRate;
    applyMicroDrift(result.get().data, result.get().sampleCount, sampleRate, context, rng, std::move(progress));
    return result.release();
}

}  // namespace nimbral
