// Block-wise cutoff updates over biquad sections (JUCE's arithmetic, inlined) that keep their state across blocks.
#include "modules/shared/SweptFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulationCurve.h"
#include "core/RandomDraws.h"
#include "modules/shared/JuceBiquad.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

using Coefficients = juce::dsp::IIR::Coefficients<float>;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Serves both the one fixed filter and the per-block updates. Callers limit frequency to their
// range first, since the design formulas hold only below half the sample rate.
std::array<float, 6> makeCoefficients(bool highPass, int sampleRate, float frequency, float q) {
    return highPass ? ArrayCoefficients::makeHighPass(sampleRate, frequency, q)
                    : ArrayCoefficients::makeLowPass(sampleRate, frequency, q);
}

// Every section holds the same coefficients, normalised as JUCE normalises them.
class Sections {
public:
    Sections(int count, const std::array<float, 6>& values)
        : coefficients_(values), sections_(static_cast<std::size_t>(count), JuceBiquad()) {
        use(values);
    }

    // One conversion serves the whole cascade. The sections themselves stay in place, so new
    // coefficients can arrive between two samples of a running signal.
    void use(const std::array<float, 6>& values) {
        coefficients_ = values;
        for (JuceBiquad& section : sections_) section.takeCoefficients(coefficients_);
    }

    // The sections run in series, each fed the previous one's output, so two second-order sections
    // give a 24 dB per octave slope. Samples must arrive in time order.
    float run(float sample) {
        for (JuceBiquad& section : sections_) sample = section.process(sample);
        return sample;
    }

private:
    Coefficients coefficients_;
    std::vector<JuceBiquad> sections_;
};

}  // namespace

// Each call builds new sections and a new sweep, so a signal must be passed whole: split over two
// calls, it would restart both at the split. A count of zero or less leaves output untouched and
// reports nothing.
void runSweptFilter(const float* input, float* output, int count, int sampleRate, const SweptFilterSettings& settings,
                    const ModuleProgress& progress) {
    const int n = std::max(count, 0);
    if (n == 0) return;
    sampleRate = std::max(sampleRate, 1);
    const float rate = static_cast<float>(sampleRate);
    const float ceiling = kMaxFilterRatio * rate;
    const float highest = std::min(settings.highestSweptRatio * rate, ceiling);
    // Keeps lowest at or below highest, which std::clamp requires: with highest at 40 Hz and
    // lowestSweptHz at 50, lowest becomes 40.
    const float lowest = std::min(settings.lowestSweptHz, highest);
    const int sectionCount = std::max(settings.sections, 1);
    const char* text = settings.filteringText;

    if (settings.sweep) {
        // The sweep is read a block at a time; the whole curve never exists.
        ModulationCurveReader sweep(n, sampleRate, settings.lfoRate, settings.lfoShape, 0.0f, 0, settings.cancel);
        // 50 ms, 2205 samples at 44100 Hz. Below 20 Hz the product truncates to 0, and the loop
        // would never advance without the minimum of 1.
        const int block = std::max(1, static_cast<int>(rate * 0.05f));
        std::vector<float> curve(static_cast<std::size_t>(std::min(block, n)));
        Sections sections(sectionCount, makeCoefficients(settings.highPass, sampleRate,
                                                         std::clamp(settings.cutoff, lowest, highest), settings.q));
        for (int start = 0; start < n; start += block) {
            settings.cancel.poll();
            const int end = std::min(start + block, n);
            sweep.read(curve.data(), end - start);
            double sum = 0.0;
            for (int i = 0; i < end - start; ++i) sum += curve[static_cast<std::size_t>(i)];
            const float a = static_cast<float>(sum / (end - start));
            // A block mean of 0.5 leaves the cutoff alone; a mean of 0.75 with depth 0.5 and
            // cutoff 1000 gives (0.5 * 0.5 + 1) * 1000 = 1250 Hz.
            float fc = ((a - 0.5f + a - 0.5f) * settings.lfoDepth + 1.0f) * settings.cutoff;
            // std::clamp would pass a NaN through, as both its comparisons are false.
            fc = fc > highest ? highest : (fc >= lowest ? fc : lowest);  // a NaN lands on the floor
            sections.use(makeCoefficients(settings.highPass, sampleRate, fc, settings.q));
            for (int i = start; i < end; ++i) output[i] = sections.run(input[i]);
            // Filtering covers 0.05 to 0.9 of the progress; renderSweptFilter reports the 0 and
            // the 1 around it.
            reportProgress(progress, static_cast<float>(end) / static_cast<float>(n) * 0.85f + 0.05f, text);
        }
        return;
    }

    // Unswept, the cutoff is used as given wherever the sections are stable.
    const float fc = std::clamp(settings.cutoff, std::min(kLowestFilterHz, ceiling), ceiling);
    Sections sections(sectionCount, makeCoefficients(settings.highPass, sampleRate, fc, settings.q));
    // For 1000 samples this is 50, giving twenty reports; the minimum of 1 keeps the modulo below
    // from dividing by zero on short inputs.
    const int reportEvery = std::max(1, n / 20);
    for (int i = 0; i < n; ++i) {
        settings.cancel.pollAt(i);
        output[i] = sections.run(input[i]);
        if (i % reportEvery == 0)
            reportProgress(progress, static_cast<float>(i) / static_cast<float>(n) * 0.85f + 0.05f, text);
    }
}

SampleBuffer renderSweptFilter(const float* input, int count, int sampleRate, const SweptFilterSettings& settings,
                               const ModuleProgress& progress, const char* completeText) {
    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;
    reportProgress(progress, 0.0f, settings.filteringText);
    runSweptFilter(input, y, count, sampleRate, settings, progress);
    reportProgress(progress, 1.0f, completeText);
    // y points into the buffer out holds, so the filtering must be finished before release gives
    // that buffer up.
    return guardedResult(out.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
