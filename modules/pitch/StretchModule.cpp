// Phase-vocoder time stretch: analysis hop 512, synthesis hop factor x 512 (made in steps of at most
// 512 samples), output capped at 30 minutes.
#include "modules/pitch/StretchModule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/pitch/VocoderFrames.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr const char* kText = "stretch";
using vocoder::kBins;
using vocoder::kFrame;
constexpr int kAnalysisHop = 512;
constexpr float kMaxSeconds = 1800.0f;
// The synthesis hop is made in steps of at most 512 samples, so it must be at least one sample:
// a factor below 1/512 (0 or negative included) takes that hop. Each step reads its frame at least
// one sample on from the one before, which holds up to a factor of 512 (512 steps per analysis
// hop); past it steps would read the same frame, and the phase advance, divided by the read's
// advance, would turn infinite. So a larger factor takes 512.
constexpr float kMinFactor = 1.0f / kAnalysisHop;
constexpr float kMaxFactor = static_cast<float>(kAnalysisHop);
constexpr float kPowerFloor = 0.1f;

// Synthesis frames stand at floor(q * hop / steps) for q = 0, 1, ..: steps of them per
// analysis hop. The overlap-added squared windows at sample t, summed in frame order.
// Computed per sample instead of kept in a buffer as long as the output (up to 30 minutes).
float windowPowerAt(long long t, long long hop, int steps, long long frameCount, const std::array<float, kFrame>& w) {
    const long long first = t - (kFrame - 1) <= 0 ? 0 : ((t - (kFrame - 1)) * steps + hop - 1) / hop;
    const long long last = std::min<long long>(frameCount - 1, ((t + 1) * steps - 1) / hop);
    float power = 0.0f;
    for (long long q = first; q <= last; ++q) {
        const float wn = w[static_cast<std::size_t>(t - q * hop / steps)];
        power += wn * wn;
    }
    return power;
}

// Whether every frame that reaches past the first made samples reads only zeros of the input:
// those frames then add nothing there, and the whole output is silent past them.
bool unreadInputIsSilent(const float* input, int count, long long made, long long hop, int steps) {
    // The first frame q whose span reaches sample made: q * hop / steps + kFrame > made.
    const long long reach = made - kFrame + 1;
    const long long first = reach <= 0 ? 0 : (reach * steps + hop - 1) / hop;
    const long long from = std::min<long long>(count, first * kAnalysisHop / steps);
    return std::all_of(input + from, input + count, [](float x) { return x == 0.0f; });
}

}  // namespace

SampleBuffer StretchModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                    std::mt19937& rng, ModuleProgress progress) {
    const float drawn = resolveParam("factor", context, 1.5f, 8.0f, rng);
    float factor = limitParam(context, id(), "factor", drawn, kMinFactor, kMaxFactor);
    reportProgress(progress, 0.0f, kText);

    // Fewer than 1025 samples give no whole analysis frame (the frame count would
    // be zero or negative and the output length negative): no result.
    const int frames = count >= 1025 && sampleRate > 0 ? (count - 1537) / kAnalysisHop + 1 : 0;
    if (frames <= 0 || input == nullptr) {
        reportProgress(progress, 1.0f, kText);
        return emptyResult(sampleRate, count > 0 ? "its input is shorter than one analysis frame" : nullptr);
    }

    const float seconds = static_cast<float>(count) / static_cast<float>(sampleRate);
    if (seconds * factor > kMaxSeconds && kMaxSeconds / seconds >= 1.5f) factor = kMaxSeconds / seconds;
    const int synthesisHop = std::max(1, static_cast<int>(factor * kAnalysisHop));
    const long long cap = static_cast<long long>(sampleRate) * static_cast<long long>(kMaxSeconds);
    const long long natural = static_cast<long long>(synthesisHop) * (frames - 1) + kFrame;
    const int length = static_cast<int>(std::min({cap, natural, 2147483647LL}));
    // Only what the chain keeps of a long stretch is made: the frames that reach those samples,
    // each summed as in the whole output. The frames still follow the whole output's length.
    const int made = static_cast<int>(keptOutputLength(context, length));

    ScopedSampleBuffer result(makeSampleBuffer(nullptr, made));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    std::vector<double> previousPhase(kBins, 0.0);
    std::vector<double> accumulatedPhase(kBins, 0.0);
    vocoder::VocoderFrame frame;
    const auto& w = vocoder::hannWindow();

    // A synthesis hop longer than the analysis hop leaves the frames too far apart to
    // overlap evenly: from a hop of half the frame on the window power sinks towards
    // zero at every frame border, and past a whole frame there are holes. So the
    // longer hops are made in steps of at most 512 samples, each from a frame read
    // in proportion between two analysis frames.
    const int steps = (synthesisHop + kAnalysisHop - 1) / kAnalysisHop;
    const long long frameSteps = static_cast<long long>(frames - 1) * steps + 1;
    long long framesAdded = 0;
    long long previousAnalysis = 0, previousPosition = 0;
    for (long long q = 0; q < frameSteps; ++q) {
        context.cancel.poll();
        const long long position = q * synthesisHop / steps;
        if (position + kFrame > length || position >= made) break;
        const long long analysis = q * kAnalysisHop / steps;
        frame.analyse(input, count, analysis);
        const long long analysisHop = analysis - previousAnalysis;
        // The phase a bin's own frequency turns through between the two analysis frames.
        const double binAdvance = 2.0 * std::numbers::pi * static_cast<double>(analysisHop) / kFrame;
        const double hopRatio =
            q == 0 ? 0.0 : static_cast<double>(position - previousPosition) / static_cast<double>(analysisHop);
        for (int k = 0; k < kBins; ++k) {
            const double phase = frame.phase[static_cast<std::size_t>(k)];
            const double deviation =
                vocoder::wrapPhase(phase - previousPhase[static_cast<std::size_t>(k)] - k * binAdvance);
            previousPhase[static_cast<std::size_t>(k)] = phase;
            if (q == 0) {
                // The first frame is synthesised with its own phases. Scaling them by
                // the factor as well (a running sum started at 0) breaks the fixed
                // phase relation of neighbouring bins of one partial, and for factors
                // around 1.5 to 3 the partials all but cancel.
                accumulatedPhase[static_cast<std::size_t>(k)] = phase;
            } else {
                accumulatedPhase[static_cast<std::size_t>(k)] = vocoder::wrapPhase(
                    accumulatedPhase[static_cast<std::size_t>(k)] + (k * binAdvance + deviation) * hopRatio);
            }
        }
        frame.addInto(accumulatedPhase, out.data, made, position);
        ++framesAdded;
        previousAnalysis = analysis;
        previousPosition = position;
        if (q % 100 == 0)
            reportProgress(progress, static_cast<float>(q) / static_cast<float>(frameSteps), kText);
    }

    // Dividing by the bare window power lifts the rounding noise of the phase-
    // modified frames a thousandfold where the power nears zero (the output's
    // first and last samples); the peak guard then scales the whole output down
    // to almost nothing. The floor keeps such spots quiet instead.
    for (int i = 0; i < made; ++i) {
        context.cancel.pollAt(i);
        const float power = windowPowerAt(i, synthesisHop, steps, framesAdded, w);
        if (power > 1e-6f) out.data[i] /= std::max(power, kPowerFloor);
    }

    // The silent tail is dropped. Where only part of the output was made, its end is the
    // output's silent tail only when the input the later frames would read is silent: otherwise
    // the sound goes on past the samples made, and the chain cuts it there.
    int kept = made;
    if (made == length || unreadInputIsSilent(input, count, made, synthesisHop, steps))
        while (kept > 0 && !(std::fabs(out.data[kept - 1]) >= 1e-8f)) --kept;
    if (kept == 0) {
        freeSampleBuffer(out);
        out.noOutputCause = "its output was silent";
    } else {
        // Keep the allocation and shorten the count: a second full-length copy
        // would double the peak memory of a 30-minute output.
        out.sampleCount = kept;
    }
    out.sampleRate = sampleRate;
    reportProgress(progress, 1.0f, kText);
    return guardedResult(result.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
