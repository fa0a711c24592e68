// Pitch shift by whole semitones: cubic rate change, zero-phase smoothing, then the
// length is restored so the channel keeps its duration.
#include "modules/pitch/PitchModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/pitch/CubicResampler.h"
#include "modules/pitch/LengthRestore.h"
#include "modules/pitch/PitchFilters.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr const char* kText = "pitch";
// Two octaves down at most: a lower shift would need more than four times the channel in memory
// for the rate-changed copy. Upwards any shift is used as given (one whose copy would be shorter
// than a sample leaves the input as it is).
constexpr float kMaxSemitonesDown = 24.0f;

}  // namespace

SampleBuffer PitchModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                  std::mt19937& rng, ModuleProgress progress) {
    const float drawn = resolveParam("semitones", context, -12.0f, 12.0f, rng);
    const float semitones = std::round(
        limitParam(context, id(), "semitones", drawn, -kMaxSemitonesDown, std::numeric_limits<float>::max()));
    reportProgress(progress, 0.0f, kText);

    auto copyOfInput = [&] {
        SampleBuffer copy = makeSampleBuffer(input, count);
        copy.sampleRate = sampleRate;
        reportProgress(progress, 1.0f, kText);
        return copy;
    };
    if (semitones == 0.0f || count <= 0 || input == nullptr || sampleRate <= 0) return copyOfInput();

    const float ratio = std::exp2(semitones * 0.083333336f);
    const int shifted = static_cast<int>(static_cast<float>(count) / ratio);
    if (shifted < 1) return copyOfInput();

    reportProgress(progress, 0.3f, kText);
    ScopedSampleBuffer rateChanged(resampleCubic(input, count, shifted, context.cancel));

    reportProgress(progress, 0.5f, kText);
    const float nyquistShare = 0.45f * static_cast<float>(sampleRate);
    const float cutoff = std::max(100.0f, std::min(nyquistShare / std::max(ratio, 1.0f), nyquistShare));
    lowPassPairZeroPhase(rateChanged.get().data, shifted, sampleRate, cutoff, 0.707f, context.cancel);

    reportProgress(progress, 0.7f, kText);
    ScopedSampleBuffer out(makeSampleBuffer(nullptr, count));
    out.get().sampleRate = sampleRate;
    restoreLength(rateChanged.get().data, shifted, out.get().data, count, context.cancel);

    reportProgress(progress, 1.0f, kText);
    return guardedResult(out.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
