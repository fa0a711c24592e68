// Slow pitch wander: layered control curves drive a variable-speed read whose mean
// speed is 1, so the pitch moves by a few cents and the length stays the same.
#include "modules/pitch/PitchDriftModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulationCurve.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr const char* kText = "pitch_drift";
constexpr float kLargestDriftCents = 127.0f * 1200.0f;

void addCurve(std::vector<float>& sum, float gain, int count, int sampleRate, float rate, int shape,
              const CancelCheck& cancel) {
    const std::vector<float> layer = generateModulationCurve(count, sampleRate, rate, shape, 0.0f, 0, cancel);
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += gain * layer[i];
}

// Speed ratio at sample i: 2^((curve - 0.5) * cents / 600).
float speedRatio(float curveValue, float cents) {
    return std::exp2((curveValue - 0.5f) * cents / 600.0f);
}

}  // namespace

std::vector<float> buildDriftCurve(int count, int sampleRate, float rate, int shape, int complexity,
                                   const CancelCheck& cancel) {
    shape = std::clamp(shape, 0, 3);
    std::vector<float> curve = generateModulationCurve(count, sampleRate, rate, shape, 0.0f, 0, cancel);
    if (complexity >= 2) addCurve(curve, 0.4f, count, sampleRate, rate * 0.37f, shape, cancel);
    if (complexity >= 3) {
        addCurve(curve, 0.3f, count, sampleRate, rate * 0.23f, 2, cancel);
        addCurve(curve, 0.2f, count, sampleRate, rate * 1.7f, 0, cancel);
    }
    if (curve.empty()) return curve;
    const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
    const float low = *lo;
    const float range = *hi - low;
    if (range > 1e-8f)
        for (float& v : curve) v = (v - low) / range;
    return curve;
}

SampleBuffer readAtVariableRate(const float* input, int n, const std::vector<float>& curve, float cents,
                                const CancelCheck& cancel) {
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, n));
    SampleBuffer& out = result.get();
    if (n <= 0) return result.release();
    // Positions are the running sum of the ratios. They are summed twice in the
    // same order (once for the total, once while reading) rather than stored,
    // which would take eight bytes per sample of a channel up to 30 minutes long.
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        cancel.pollAt(i);
        total += speedRatio(curve[static_cast<std::size_t>(i)], cents);
    }
    if (!(total >= 1e-10) || !std::isfinite(total)) {
        std::copy(input, input + n, out.data);
        return result.release();
    }
    const double scale = static_cast<double>(n - 1) / total;

    double rawHere = speedRatio(curve[0], cents);
    double rawNext = n > 1 ? rawHere + speedRatio(curve[1], cents) : rawHere;
    int i = 0;
    for (int j = 0; j < n; ++j) {
        cancel.pollAt(j);
        const double t = j;
        while (i < n - 1 && t > rawNext * scale) {
            ++i;
            rawHere = rawNext;
            if (i + 1 < n) rawNext += speedRatio(curve[static_cast<std::size_t>(i + 1)], cents);
        }
        if (i < n - 1) {
            const double here = rawHere * scale;
            const double next = rawNext * scale;
            double fraction = here < next ? (t - here) / (next - here) : 0.0;
            fraction = std::clamp(fraction, 0.0, 1.0);
            const auto f = static_cast<float>(fraction);
            out.data[j] = (1.0f - f) * input[i] + f * input[i + 1];
        } else {
            out.data[j] = input[n - 1];
        }
    }
    return result.release();
}

SampleBuffer PitchDriftModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                       std::mt19937& rng, ModuleProgress progress) {
    // The amount is used as given up to 127 octaves either way (152400 cents): the speed ratios reach
    // 2^127, the largest power of two a float holds. Past it a ratio overflows, the read has no finite
    // length and the module could only keep the input as it is.
    const float amount = limitParam(context, id(), "drift_amount",
                                    resolveParam("drift_amount", context, 5.0f, 25.0f, rng), -kLargestDriftCents,
                                    kLargestDriftCents);
    const float rate = limitParam(context, id(), "drift_rate", resolveParam("drift_rate", context, 0.02f, 0.15f, rng),
                                  -kMaxLfoRateHz, kMaxLfoRateHz);
    const int shape = resolveIntParam("drift_shape", context, 0.0f, 2.0f, rng);
    const int complexity = resolveIntParam("complexity", context, 1.0f, 3.0f, rng);
    reportProgress(progress, 0.0f, kText);

    SampleBuffer out;
    if (count > 0 && input != nullptr) {
        const std::vector<float> curve = buildDriftCurve(count, sampleRate, rate, shape, complexity, context.cancel);
        reportProgress(progress, 0.3f, kText);
        reportProgress(progress, 0.5f, kText);
        out = readAtVariableRate(input, count, curve, amount, context.cancel);
    }
    out.sampleRate = sampleRate;
    reportProgress(progress, 1.0f, kText);
    return out;
}

}  // namespace nimbral
