// The "delay" module: up to 20 darkening echoes of the whole input, optionally swayed by an LFO.
#include "modules/space/DelayModule.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulationCurve.h"
#include "core/RandomDraws.h"
#include "core/ScratchTurn.h"
#include "core/SpeculativeWalk.h"
#include "core/WorkerPool.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr int kMaxEchoes = 20;
constexpr float kLfoFeedbackCap = 0.88f;
// The echo-count rule needs feedback + 0.001 below 1: from 0.999 on it gives no count at all, so the
// feedback stays just under it (where the count is 20, as from about 0.8 on).
const float kMaxFeedback = std::nextafter(0.999f, 0.0f);
// Below this the echoes' smoothing pole, feedback × 0.35 + 0.3, passes -0.995 and the one-pole
// low-pass that darkens them grows without end.
constexpr float kMinFeedback = -3.7f;
// The output holds up to 20 spacings besides the input; past 10 s apart they would take gigabytes.
constexpr float kMaxDelaySeconds = 10.0f;

int echoCount(float feedback) {
    if (feedback <= 0.01f) return 1;
    const float count = 1.0f - std::trunc(4.6051702f / std::log(feedback + 0.001f));
    return std::clamp(static_cast<int>(count), 1, kMaxEchoes);
}

// What every echo shares: the input, the spacing, the smoother and the feedback movement.
struct Echoes {
    const float* input;
    int n;
    int t0;
    int count;
    float feedback;
    float smoothing;
    bool moving;     // the feedback follows the movement
    float lfoDepth;
    const float* curve;  // the whole movement, when it cannot be read anywhere
    const ModulationCurveReader* movement;
    const CancelCheck* cancel;
};

constexpr int kPiece = 1 << 16;
// The echo smoother forgets its start within a few hundred samples: pieces check often, but only
// near their start, and there are as many as the window has room for (the cores take them in turn).
constexpr int kCheckEvery = 16;
constexpr int kCheckSpan = 4096;
constexpr int kManyPieces = 1 << 20;
// Below this the echoes' guessed starts would cover much of each echo.
constexpr int kTogetherFrom = 1 << 16;

// Writes the feedback movement at positions [from, from + count) to out, or points into the whole curve.
const float* movementAt(const Echoes& e, float* out, int from, int count) {
    if (!e.moving) return nullptr;
    if (e.curve != nullptr) return e.curve + from;
    constexpr int kReadPiece = 8192;
    parallelFor((count + kReadPiece - 1) / kReadPiece, [&](int piece) {
        const int offset = piece * kReadPiece;
        e.movement->readAt(out + offset, from + offset, std::min(kReadPiece, count - offset));
    });
    return out;
}

// One echo's smoother over count samples from x, at the movement's levels (none: still feedback).
// The state stays in a register (out might alias it), and each caller's own copy of it is apart
// from the others'.
void walkEcho(const Echoes& e, float& state, const float* x, const float* level, float gain, int count, float* out) {
    const float smoothing = e.smoothing;
    float y = state;
    if (level == nullptr) {
        for (int k = 0; k < count; ++k) {
            y = gain * x[k] * (1.0f - smoothing) + y * smoothing;
            out[k] = y;
        }
    } else {
        for (int k = 0; k < count; ++k) {
            const float g = std::clamp(((level[k] - 0.5f) * e.lfoDepth + 1.0f) * gain, 0.0f, 1.0f);
            y = g * x[k] * (1.0f - smoothing) + y * smoothing;
            out[k] = y;
        }
    }
    state = y;
}

// The next echo's share of this one's gain, from the average level over this echo's span.
float nextRatio(const Echoes& e, double levelSum) {
    const float average = static_cast<float>(levelSum / e.n);
    return std::clamp(((2.0f * average - 1.0f) * e.lfoDepth + 1.0f) * e.feedback, 0.0f, kLfoFeedbackCap);
}

// Echo after echo, as the smoother runs: one echo's walk a window at a time, in speculative pieces
// on every core (the smoother forgets where it started within a few hundred samples), then added
// into the result in pieces, so each result sample still takes its echoes one after another.
void echoesInOrder(const Echoes& e, float* result, const ModuleProgress& progress) {
    constexpr int kWindow = 1 << 20;
    const int windowLength = std::min(e.n, kWindow);
    std::vector<float> walked(static_cast<std::size_t>(windowLength));
    std::vector<float> levels(e.moving && e.curve == nullptr ? static_cast<std::size_t>(windowLength) : 0);

    float y = 0.0f;
    float gain = e.feedback;
    for (int echo = 1; echo <= e.count; ++echo) {
        float* target = result + static_cast<std::size_t>(echo) * e.t0;
        const int span = echo * e.t0;
        double sum = 0.0;
        for (int from = 0; from < e.n; from += kWindow) {
            const int length = std::min(kWindow, e.n - from);
            const int pieces = (length + kPiece - 1) / kPiece;
            e.cancel->pollAcross(from, length);
            const float* level = movementAt(e, levels.data(), span + from, length);
            const float* x = e.input + from;
            const auto walk = [&](float& state, int first, int last, bool) {
                walkEcho(e, state, x + first, level != nullptr ? level + first : nullptr, gain, last - first,
                         walked.data() + first);
            };
            y = walkInSpeculativePieces(y, 0, length, walk, [](int) { return 0.0f; }, kPiece, kCheckEvery, kManyPieces,
                                        SpeculativeWrites::Apart, kCheckSpan);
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
        gain *= e.moving ? nextRatio(e, sum) : e.feedback;
        if (!(gain >= 0.01f)) break;
        reportProgress(progress, 0.1f + 0.6f * static_cast<float>(echo) / static_cast<float>(e.count),
                       "Delay: processing");
    }
}

// All echoes together, a window of the result at a time, so that each window's feedback movement
// is read once for every echo. The gains come first, from each echo's level sum in order. Each echo
// then starts from the end of the one before as worked out ahead from that echo's last samples;
// the walk of that echo later checks the guess (its true walk must meet the guessed one bit for
// bit). Returns false, with the result unusable, when a guess could not be confirmed.
bool echoesByWindow(const Echoes& e, float* result, const ModuleProgress& progress) {
    constexpr int kWindow = 1 << 16;
    constexpr int kWarm = 4096;
    const int outCount = e.count * e.t0 + e.n;
    const auto echoFirst = [&](int echo) { return echo * e.t0; };
    const auto echoEnd = [&](int echo) { return echo * e.t0 + e.n; };
    std::vector<float> levels(kWindow);

    std::vector<double> sums(static_cast<std::size_t>(e.count) + 1, 0.0);
    for (int from = e.t0; from < outCount; from += kWindow) {
        const int length = std::min(kWindow, outCount - from);
        e.cancel->pollAcross(from, length);
        const float* level = movementAt(e, levels.data(), from, length);
        parallelFor(e.count, [&](int index) {
            const int echo = index + 1;
            const int last = std::min(from + length, echoEnd(echo));
            double sum = sums[static_cast<std::size_t>(echo)];
            for (int p = std::max(from, echoFirst(echo)); p < last; ++p) sum += level[p - from];
            sums[static_cast<std::size_t>(echo)] = sum;
        });
    }
    std::vector<float> gains(static_cast<std::size_t>(e.count) + 1, 0.0f);
    int active = 0;
    float gain = e.feedback;
    for (int echo = 1; echo <= e.count; ++echo) {
        gains[static_cast<std::size_t>(echo)] = gain;
        active = echo;
        gain *= nextRatio(e, sums[static_cast<std::size_t>(echo)]);
        if (!(gain >= 0.01f)) break;
    }

    // warm[echo]: the guessed walk over the last kWarm samples of the echo before it.
    std::vector<float> warm(static_cast<std::size_t>(active + 1) * kWarm);
    std::vector<float> y(static_cast<std::size_t>(active) + 1, 0.0f);
    std::vector<char> confirmed(static_cast<std::size_t>(active) + 1, 0);
    confirmed[1] = 1;
    parallelFor(active - 1, [&](int index) {
        const int echo = index + 2;
        const int from = e.n - kWarm;
        float* guessed = warm.data() + static_cast<std::size_t>(echo) * kWarm;
        std::vector<float> own(e.moving && e.curve == nullptr ? kWarm : 0);
        const float* level = nullptr;
        if (e.moving) {
            if (e.curve != nullptr) {
                level = e.curve + echoFirst(echo - 1) + from;
            } else {
                e.movement->readAt(own.data(), echoFirst(echo - 1) + from, kWarm);
                level = own.data();
            }
        }
        float state = 0.0f;
        walkEcho(e, state, e.input + from, level, gains[static_cast<std::size_t>(echo - 1)], kWarm, guessed);
        y[static_cast<std::size_t>(echo)] = state;
    });

    std::vector<float> walked(static_cast<std::size_t>(active) * kWindow);
    constexpr int kAddPiece = 8192;
    int windowIndex = 0;
    for (int from = e.t0; from < outCount; from += kWindow, ++windowIndex) {
        const int length = std::min(kWindow, outCount - from);
        e.cancel->pollAcross(from, length);
        const float* level = movementAt(e, levels.data(), from, length);
        parallelFor(active, [&](int index) {
            const int echo = index + 1;
            const int first = std::max(from, echoFirst(echo));
            const int last = std::min(from + length, echoEnd(echo));
            if (first >= last) return;
            float* slot = walked.data() + static_cast<std::size_t>(index) * kWindow;
            walkEcho(e, y[static_cast<std::size_t>(echo)], e.input + (first - echoFirst(echo)),
                     level != nullptr ? level + (first - from) : nullptr, gains[static_cast<std::size_t>(echo)],
                     last - first, slot + (first - from));
            if (echo == active) return;
            // Does this walk meet the next echo's guess over this echo's last samples?
            const int warmFirst = echoEnd(echo) - kWarm;
            const float* guessed = warm.data() + static_cast<std::size_t>(echo + 1) * kWarm;
            for (int p = std::max(first, warmFirst); p < last; ++p)
                if (std::memcmp(slot + (p - from), guessed + (p - warmFirst), sizeof(float)) == 0)
                    confirmed[static_cast<std::size_t>(echo) + 1] = 1;
        });
        parallelFor((length + kAddPiece - 1) / kAddPiece, [&](int piece) {
            const int pieceFirst = from + piece * kAddPiece;
            const int pieceLast = std::min(from + length, pieceFirst + kAddPiece);
            for (int echo = 1; echo <= active; ++echo) {
                const float* slot = walked.data() + static_cast<std::size_t>(echo - 1) * kWindow;
                const int last = std::min(pieceLast, echoEnd(echo));
                for (int p = std::max(pieceFirst, echoFirst(echo)); p < last; ++p) result[p] += slot[p - from];
            }
        });
        if ((windowIndex & 15) == 0)
            reportProgress(progress,
                           0.1f + 0.6f * static_cast<float>(from - e.t0) / static_cast<float>(outCount - e.t0),
                           "Delay: processing");
    }
    return std::all_of(confirmed.begin() + 1, confirmed.end(), [](char c) { return c != 0; });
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

    feedback = std::clamp(feedback, kMinFeedback, kMaxFeedback);
    wet = limitAmount(wet);
    const float spacing = std::clamp(delayTime, 0.0f, kMaxDelaySeconds);
    const int t0 = std::max(1, static_cast<int>(static_cast<float>(sampleRate) * spacing));
    int echoes = echoCount(feedback);
    // The output must stay addressable by an int count.
    while (echoes > 1 && static_cast<std::int64_t>(echoes) * t0 + n > INT_MAX) --echoes;
    if (static_cast<std::int64_t>(echoes) * t0 + n > INT_MAX)
        return emptyResult(sampleRate, "its input and one echo would pass the longest channel");
    const int outCount = echoes * t0 + n;
    const float smoothing = feedback * 0.35f + 0.3f;

    // The echoes sum into the result, which then becomes the blend in place.
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, outCount));
    float* const echoBuffer = result.get().data;
    std::copy(input, input + n, echoBuffer);
    reportProgress(progress, 0.1f, "Delay: processing");

    // The feedback movement is a function of the position and read where needed, on every core;
    // smooth noise is drawn whole, in order, and the channels then take turns, as with other
    // steps holding more than a channel.
    const bool useLfo = lfoEnabled != 0 && lfoDepth >= 0.01f;
    const bool wholeCurve = useLfo && lfoShape == 2;
    std::optional<ScratchTurn> turn;
    if (wholeCurve) turn.emplace(context.cancel);
    std::vector<float> curve;
    if (wholeCurve) curve = generateModulationCurve(outCount, sampleRate, lfoRate, lfoShape, 0.0f, 0, context.cancel);
    const ModulationCurveReader movement(wholeCurve ? 0 : outCount, sampleRate, lfoRate, wholeCurve ? 0 : lfoShape,
                                         0.0f, 0);
    const Echoes shared{input,    n,           t0,       echoes,
                        feedback, smoothing,   useLfo,   lfoDepth,
                        wholeCurve ? curve.data() : nullptr, &movement, &context.cancel};
    // A moving feedback is read once for all echoes when the echoes are walked together; should a
    // guessed echo start not be confirmed (long exact silence at the input's ends), the echoes are
    // walked again one after another.
    const bool together = useLfo && n >= kTogetherFrom && echoes > 1;
    if (!together || !echoesByWindow(shared, echoBuffer, progress)) {
        if (together) {
            std::copy(input, input + n, echoBuffer);
            std::fill(echoBuffer + n, echoBuffer + outCount, 0.0f);
        }
        echoesInOrder(shared, echoBuffer, progress);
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
