// Pitch shift to a degree of a musical scale, in independent chunks of at most 2^23 samples.
#include "modules/pitch/HarmonicShiftModule.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulePresetTables.h"
#include "core/RandomDraws.h"
#include "modules/pitch/PitchFilters.h"
#include "modules/pitch/RateChangeShift.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr const char* kText = "harmonic_shift";
constexpr int kChunkLength = 8388608;
// Within the drawn ranges shifts run from -24 to +35 semitones. A lower shift would need a
// rate-changed copy more than four times a chunk, and the memory for it. Higher ones are used as
// given: a chunk shrinks to a sample or the input is kept as it is.
constexpr long long kLowestShift = -24;

long long floorDiv(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

long long harmonicShiftSemitones(int scaleIndex, int octaveShift, int intervalIndex) {
    const IntPreset& scale = harmonicShiftScales[presetIndexFor(static_cast<float>(scaleIndex), harmonicShiftScales.size())];
    const long long degrees = static_cast<long long>(scale.values.size());
    // Negative intervals count down from the root: -1 is the top degree an octave lower. In 64 bits:
    // the octaves times the degrees of the most negative interval pass the int range, and any
    // octave shift and interval a chain code carries give their shift.
    const long long octaves = floorDiv(intervalIndex, degrees);
    const long long degree = intervalIndex - octaves * degrees;
    return scale.values[static_cast<std::size_t>(degree)] + 12LL * (octaves + octaveShift);
}

void lowPassBeforeShift(float* samples, int count, int sampleRate, float cutoff, const CancelCheck& cancel) {
    if (count <= 0 || sampleRate <= 0 || !(cutoff < 0.49f * static_cast<float>(sampleRate))) return;
    lowPassPairForward(samples, count, sampleRate, std::max(cutoff, 200.0f), kButterworthQ, cancel);
}

SampleBuffer HarmonicShiftModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                          std::mt19937& rng, ModuleProgress progress) {
    const int scaleIndex = resolveIntParam("scale_index", context, 0.0f, 13.0f, rng);
    const int octaveShift = resolveIntParam("octave_shift", context, -2.0f, 2.0f, rng);
    const int intervalIndex = resolveIntParam("interval_index", context, 0.0f, 6.0f, rng);
    reportProgress(progress, 0.0f, kText);

    SampleBuffer out;
    out.sampleRate = sampleRate;
    if (count <= 0 || input == nullptr) {
        reportProgress(progress, 1.0f, kText);
        return out;
    }
    const int semitones = static_cast<int>(std::clamp(harmonicShiftSemitones(scaleIndex, octaveShift, intervalIndex),
                                                      kLowestShift, static_cast<long long>(INT_MAX)));
    const float ratio = std::exp2(static_cast<float>(semitones) * 0.083333336f);
    const float inverse = 1.0f / ratio;
    if (semitones == 0 || static_cast<int>(static_cast<float>(count) * inverse) < 1) {
        out = makeSampleBuffer(input, count);
        out.sampleRate = sampleRate;
        reportProgress(progress, 1.0f, kText);
        return out;
    }

    ScopedSampleBuffer result(makeSampleBuffer(nullptr, count));
    float* y = result.get().data;
    result.get().sampleRate = sampleRate;
    const int chunkLength = std::min(count, kChunkLength);
    const int chunks = static_cast<int>((static_cast<long long>(count) + chunkLength - 1) / chunkLength);
    for (int g = 0; g < chunks; ++g) {
        const int begin = g * chunkLength;
        const int length = std::min(count - begin, chunkLength);
        const int shrunk = std::max(1, static_cast<int>(static_cast<float>(length) * inverse));
        const float* source = input + begin;
        std::vector<float> smoothed;
        if (ratio > 1.0f) {
            smoothed.assign(source, source + length);
            lowPassBeforeShift(smoothed.data(), length, sampleRate, 0.45f * static_cast<float>(sampleRate) / ratio,
                               context.cancel);
            source = smoothed.data();
        }
        rateChangeShift(source, length, ratio, shrunk, y + begin, context.cancel);
        reportProgress(progress, static_cast<float>(g + 1) / static_cast<float>(chunks), kText);
    }

    reportProgress(progress, 1.0f, kText);
    return guardedResult(result.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
