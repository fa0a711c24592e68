// The "delay" module: up to 20 darkening echoes of the whole input, optionally swayed by an LFO.
#include "modules/space/DelayModule.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulationCurve.h"
#include "core/RandomDraws.h"
#include "core/ScratchTurn.h"
#include "core/WorkerPool.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/SpeculativePieces.h"

namespace nimbral {
namespace {

constexpr int kMaxEchoes = 20;
constexpr float kLfoFeedbackCap = 0.88f;
// The echo-count rule needs feedback + 0.001 below 1; past this the echoes hardly fade anyway.
constexpr float kMaxFeedback = 0.99f;
// Longer spacings only stretch the output with silence.
constexpr float kMaxDelaySeconds = 10.0f;

int echoCount(float feedback) {
    if (feedback <= 0.01f) return 1;
    const float count = 1.0f - std::trunc(4.6051702f / std::log(feedback + 0.001f));
    return std::clamp(static_cast<int>(count), 1, kMaxEchoes);
}

}  // namespace

SampleBuffer DelayModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                  std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;

    const float delayTime = resolveParam("delay_time", context, 0.05f, 3.0f, rng);
    float feedback = resolveParam("feedback", context, 0.1f, 0.85f, rng);
    float wet = resolveParam("wet", context, 0.2f, 0.9f, rng);
    const int lfoEnabled = resolveIntParam("feedback_lfo_enabled", context, 0.0f, 1.0f, rng);
    const float lfoRate = limitLfoRate(resolveParam("feedback_lfo_rate", context, 0.02f, 0.5f, rng));
    const float lfoDepth = resolveParam("feedback_lfo_depth", context, 0.1f, 0.5f, rng);
    const int lfoShape = std::clamp(resolveIntParam("feedback_lfo_shape", context, 0.0f, 2.0f, rng), 0, 3);

    feedback = std::clamp(feedback, 0.0f, kMaxFeedback);
    wet = std::clamp(wet, 0.0f, 1.0f);
    const float spacing = std::clamp(delayTime, 0.0f, kMaxDelaySeconds);
    const int t0 = std::max(1, static_cast<int>(static_cast<float>(sampleRate) * spacing));
    int echoes = echoCount(feedback);
    // The output must stay addressable by an int count.
    while (echoes > 1 && static_cast<std::int64_t>(echoes) * t0 + n > INT_MAX) --echoes;
    if (static_cast<std::int64_t>(echoes) * t0 + n > INT_MAX) return emptyResult(sampleRate);
    const int outCount = echoes * t0 + n;
    const float smoothing = feedback * 0.35f + 0.3f;

    // The echoes sum into the result, which then becomes the blend in place.
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, outCount));
    float* const echoBuffer = result.get().data;
    std::copy(input, input + n, echoBuffer);
    reportProgress(progress, 0.1f, "Delay: processing");

    // Each echo reads the feedback movement over its own span. Curves that are a function of the
    // position are worked out span by span on every core; smooth noise is drawn whole, in order,
    // and the channels then take turns, as with other steps holding more than a channel.
    const bool useLfo = lfoEnabled != 0 && lfoDepth >= 0.01f;
    const bool wholeCurve = useLfo && lfoShape == 2;
    std::optional<ScratchTurn> turn;
    if (wholeCurve) turn.emplace(context.cancel);
    std::vector<float> curve;
    if (wholeCurve) curve = generateModulationCurve(outCount, sampleRate, lfoRate, lfoShape, 0.0f, 0, context.cancel);
    const ModulationCurveReader movement(wholeCurve ? 0 : outCount, sampleRate, lfoRate, wholeCurve ? 0 : lfoShape,
                                         0.0f, 0);
    // One echo's walk a window at a time: its samples are walked in pieces on every core (the
    // smoother forgets where it started within a few hundred samples), then added into the result
    // in pieces, so each result sample still takes its echoes one after another in their order.
    constexpr int kWindow = 1 << 20;
    constexpr int kPiece = 1 << 16;
    const int windowLength = std::min(n, kWindow);
    std::vector<float> walked(static_cast<std::size_t>(windowLength));
    std::vector<float> levels(useLfo && !wholeCurve ? static_cast<std::size_t>(windowLength) : 0);

    float y = 0.0f;
    float gain = feedback;
    for (int echo = 1; echo <= echoes; ++echo) {
        float* target = echoBuffer + static_cast<std::size_t>(echo) * t0;
        const int span = echo * t0;
        double sum = 0.0;
        for (int from = 0; from < n; from += kWindow) {
            const int length = std::min(kWindow, n - from);
            const int pieces = (length + kPiece - 1) / kPiece;
            for (std::int64_t k = from; k < from + length; k += CancelCheck::kPollInterval)
                context.cancel.poll();
            const float* level = nullptr;
            if (wholeCurve) {
                level = curve.data() + span + from;
            } else if (useLfo) {
                parallelFor(pieces, [&](int piece) {
                    const int offset = piece * kPiece;
                    movement.readAt(levels.data() + offset, span + from + offset, std::min(kPiece, length - offset));
                });
                level = levels.data();
            }
            const float* x = input + from;
            y = walkSpeculatively(y, 0.0f, length, kPiece, [&](float& state, int first, int last) {
                if (level == nullptr) {
                    for (int k = first; k < last; ++k) {
                        state = gain * x[k] * (1.0f - smoothing) + state * smoothing;
                        walked[static_cast<std::size_t>(k)] = state;
                    }
                    return;
                }
                for (int k = first; k < last; ++k) {
                    const float g = std::clamp(((level[k] - 0.5f) * lfoDepth + 1.0f) * gain, 0.0f, 1.0f);
                    state = g * x[k] * (1.0f - smoothing) + state * smoothing;
                    walked[static_cast<std::size_t>(k)] = state;
                }
            });
            // The level sum for the next echo's ratio keeps its order on one core meanwhile.
            parallelFor(pieces + (level != nullptr ? 1 : 0), [&](int piece) {
                if (piece == pieces) {
                    for (int k = 0; k < length; ++k) sum += level[k];
                    return;
                }
                const int first = piece * kPiece;
                const int last = std::min(length, first + kPiece);
                float* into = target + from;
                for (int k = first; k < last; ++k) into[k] += walked[static_cast<std::size_t>(k)];
            });
        }
        if (useLfo) {
            const float average = static_cast<float>(sum / n);
            const float nextRatio =
                std::clamp(((2.0f * average - 1.0f) * lfoDepth + 1.0f) * feedback, 0.0f, kLfoFeedbackCap);
            gain *= nextRatio;
        } else {
            gain *= feedback;
        }
        if (!(gain >= 0.01f)) break;
        reportProgress(progress, 0.1f + 0.6f * static_cast<float>(echo) / static_cast<float>(echoes),
                       "Delay: processing");
    }

    curve = {};
    turn.reset();

    parallelFor((outCount + kPiece - 1) / kPiece, [&](int piece) {
        const int last = std::min(outCount, (piece + 1) * kPiece);
        for (int j = piece * kPiece; j < last; ++j) {
            const float dry = j < n ? input[j] : 0.0f;
            echoBuffer[j] = wet * echoBuffer[j] + (1.0f - wet) * dry;
        }
    });
    result.get().sampleRate = sampleRate;
    reportProgress(progress, 1.0f, "Delay: complete");
    return guardedResult(result.release(), 1.0f, 0.95f);
}

}  // namespace nimbral
