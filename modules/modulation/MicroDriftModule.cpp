// Micro drift: three slow two-oscillator modulations (pitch, level, time shift) applied in place.
#include "modules/modulation/MicroDriftModule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/RandomDraws.h"
#include "core/WorkerPool.h"
#include "modules/modulation/DriftOscillator.h"

namespace nimbral {
namespace {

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

// Samples per piece of a pass.
constexpr int kPiece = 1 << 18;

// Both oscillators' states at the start of every piece of n samples, found on two cores.
std::array<std::vector<DriftOscillator>, 2> statesOf(std::array<DriftOscillator, 2> pair, int n) {
    std::array<std::vector<DriftOscillator>, 2> states;
    parallelFor(2, [&](int k) { states[static_cast<std::size_t>(k)] = pair[static_cast<std::size_t>(k)].statesEvery(kPiece, n); });
    return states;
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
    // no copy where a stage can write straight into the other. Each pass runs in pieces
    // on every core, each piece starting from the oscillators' states at its first sample.
    ScopedSampleBuffer scratchHolder(canRun && (pitch || timing) ? makeSampleBuffer(nullptr, n) : SampleBuffer{});
    float* scratch = scratchHolder.get().data;
    const float* current = x;
    const int pieces = canRun ? (n + kPiece - 1) / kPiece : 0;
    const auto forEachPiece = [&](auto&& run) {
        parallelFor(pieces, [&](int p) {
            const int from = p * kPiece;
            run(p, from, std::min(n, from + kPiece));
        });
    };
    if (canRun && (pitch || level)) {
        const DriftOscillator pitchA(0.023f, p1, sampleRate), pitchB(0.023f * 1.618034f, static_cast<double>(p1 + 1.0f), sampleRate);
        const DriftOscillator levelA(0.037f, p2, sampleRate), levelB(0.037f * 1.7320508f, static_cast<double>(p2 + 0.7f), sampleRate);
        const auto levelAt = statesOf({levelA, levelB}, n);
        const float scale = detune * intensity / 1200.0f;
        const float amount = intensity * depth;
        if (pitch) {
            // The read position runs on a sum over every earlier sample: the rates go into
            // the scratch first, then one walk finds the sum where each piece starts, and the
            // pieces then add on from there exactly as one walk would.
            const auto pitchAt = statesOf({pitchA, pitchB}, n);
            forEachPiece([&](int p, int from, int to) {
                DriftOscillator a = pitchAt[0][p], b = pitchAt[1][p];
                for (int i = from; i < to; ++i) {
                    ctx.cancel.pollAt(i);
                    scratch[i] = std::exp2((0.6f * a.next() + 0.4f * b.next()) * scale);
                }
            });
            std::vector<double> accAt(static_cast<std::size_t>(pieces));
            double acc = 0.0;
            for (int i = 0; i < n; ++i) {
                if (i % kPiece == 0) accAt[static_cast<std::size_t>(i / kPiece)] = acc;
                acc += static_cast<double>(scratch[i]) - 1.0;
            }
            forEachPiece([&](int p, int from, int to) {
                DriftOscillator la = levelAt[0][p], lb = levelAt[1][p];
                double sum = accAt[static_cast<std::size_t>(p)];
                for (int i = from; i < to; ++i) {
                    ctx.cancel.pollAt(i);
                    sum += static_cast<double>(scratch[i]) - 1.0;
                    float v = readAt(x, n, static_cast<double>(i) + sum);
                    if (level) {
                        const float va = la.next();
                        const float vb = lb.next();
                        v *= 1.0f - (va + vb) * 0.5f * amount;
                    }
                    scratch[i] = v;
                }
            });
            current = scratch;
        } else {
            forEachPiece([&](int p, int from, int to) {
                DriftOscillator la = levelAt[0][p], lb = levelAt[1][p];
                for (int i = from; i < to; ++i) {
                    ctx.cancel.pollAt(i);
                    const float va = la.next();
                    const float vb = lb.next();
                    x[i] *= 1.0f - (va + vb) * 0.5f * amount;
                }
            });
        }
    }
    if (pitch && progress) progress(0.35f, "micro_drift");
    if (level && progress) progress(0.7f, "micro_drift");

    if (timing) {
        const auto swingAt = statesOf({DriftOscillator(0.019f, p3, sampleRate),
                                       DriftOscillator(0.019f * 1.618034f, static_cast<double>(p3 + 2.1f), sampleRate)},
                                      n);
        const float swing = static_cast<float>(shift) * intensity;
        float* target = current == x ? scratch : x;
        forEachPiece([&](int p, int from, int to) {
            DriftOscillator a = swingAt[0][p], b = swingAt[1][p];
            for (int i = from; i < to; ++i) {
                ctx.cancel.pollAt(i);
                const float va = a.next();
                const float vb = b.next();
                const float offset = ((vb + 1.0f) * 0.4f + (va + 1.0f) * 0.6f - 1.0f) * swing;
                target[i] = readAt(current, n, static_cast<double>(i) + offset);
            }
        });
        current = target;
    }
    if (canRun && current != x) {
        forEachPiece([&](int, int from, int to) { std::copy(current + from, current + to, x + from); });
    }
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
