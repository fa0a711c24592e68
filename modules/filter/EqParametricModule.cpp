// The "eq_parametric" module: low shelf, two peak bands and high shelf, applied one after another.
#include "modules/filter/EqParametricModule.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

using Coefficients = juce::dsp::IIR::Coefficients<float>;

enum class BandKind { LowShelf, Peak, HighShelf };

// Limits only where a band's filter would leave float range (frequencies need none: JUCE's
// makers take 2 Hz for anything lower). A Q of 0 or below has no stable coefficients, and one
// nearer 0 than 1e-6 makes them overflow. A boost is held at 150 dB, so that the four bands
// boosting together (600 dB) stay inside float range (about 770 dB); a cut goes down to
// -700 dB, where the gain factor is still a normal float. Long before that, though, a deep cut or
// boost can round a band's float coefficients onto or past the unit circle (a shelf at a low
// corner from about -100 dB, a peak band from about -250 dB): the band would then ring without end
// and its output grow to infinity. Such a gain is held at the deepest one whose coefficients are
// still stable.
constexpr float kMinQ = 1.0e-6f;
constexpr float kMaxBoostDb = 150.0f;
constexpr float kMaxCutDb = 700.0f;
constexpr float kShelfQ = 0.707f;
constexpr float kLeastActingDb = 0.5f;

struct Band {
    BandKind kind;
    const char* gainKey;
    float frequency;
    float q;
    float gainDb;
};

Coefficients::Ptr bandCoefficients(const Band& band, float gainDb, int sampleRate) {
    const float factor = std::pow(10.0f, gainDb * 0.05f);
    const float q = std::clamp(band.q, kMinQ, std::numeric_limits<float>::max());
    switch (band.kind) {
        case BandKind::LowShelf: return Coefficients::makeLowShelf(sampleRate, band.frequency, q, factor);
        case BandKind::Peak: return Coefficients::makePeakFilter(sampleRate, band.frequency, q, factor);
        case BandKind::HighShelf: break;
    }
    return Coefficients::makeHighShelf(sampleRate, band.frequency, q, factor);
}

// Whether the section's poles (z^2 + a1 z + a2, from the float coefficients it runs with) lie
// strictly inside the unit circle, and every coefficient is finite.
bool isStable(const Coefficients& coefficients) {
    const float* c = coefficients.coefficients.begin();
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(c[i])) return false;
    const double a1 = c[3], a2 = c[4];
    return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2;
}

// The band's gain as used: within the bounds above, and, where its coefficients are not stable,
// the stable gain nearest to it between it and the least that acts (found by halving the
// interval), or 0 when even that is not stable.
float usableGainDb(const Band& band, int sampleRate) {
    const float bounded = std::clamp(band.gainDb, -kMaxCutDb, kMaxBoostDb);
    if (!(std::fabs(bounded) > kLeastActingDb) || isStable(*bandCoefficients(band, bounded, sampleRate)))
        return bounded;
    float broken = bounded;
    float usable = std::copysign(std::nextafter(kLeastActingDb, 1.0f), bounded);
    if (!isStable(*bandCoefficients(band, usable, sampleRate))) return 0.0f;
    for (int step = 0; step < 40; ++step) {
        const float middle = 0.5f * (broken + usable);
        if (middle == broken || middle == usable) break;
        (isStable(*bandCoefficients(band, middle, sampleRate)) ? usable : broken) = middle;
    }
    return usable;
}

void applyBand(const Band& band, float* data, int count, int sampleRate, const CancelCheck& cancel) {
    if (!(std::fabs(band.gainDb) > kLeastActingDb)) return;
    juce::dsp::IIR::Filter<float> filter(bandCoefficients(band, band.gainDb, sampleRate));
    filter.reset();
    for (int i = 0; i < count; ++i) {
        cancel.pollAt(i);
        data[i] = filter.processSample(data[i]);
    }
}

}  // namespace

SampleBuffer EqParametricModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                         std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;

    const float lowGain = resolveParam("low_gain_db", context, -8.0f, 6.0f, rng);
    const float lowFreq = resolveParam("low_freq", context, 60.0f, 300.0f, rng);
    const float mid1Gain = resolveParam("mid1_gain_db", context, -8.0f, 6.0f, rng);
    const float mid1Freq = resolveParam("mid1_freq", context, 300.0f, 2000.0f, rng);
    const float mid1Q = resolveParam("mid1_q", context, 0.5f, 3.0f, rng);
    const float mid2Gain = resolveParam("mid2_gain_db", context, -8.0f, 6.0f, rng);
    const float mid2Freq = resolveParam("mid2_freq", context, 1000.0f, 6000.0f, rng);
    const float mid2Q = resolveParam("mid2_q", context, 0.5f, 3.0f, rng);
    const float highGain = resolveParam("high_gain_db", context, -8.0f, 6.0f, rng);
    const float highFreq = resolveParam("high_freq", context, 4000.0f, 12000.0f, rng);

    const int rate = std::max(sampleRate, 1);
    const float ceiling = 0.4f * static_cast<float>(rate);
    const auto limit = [&](float hz) { return std::min(hz, ceiling); };
    Band bands[4] = {{BandKind::LowShelf, "low_gain_db", limit(lowFreq), kShelfQ, lowGain},
                     {BandKind::Peak, "mid1_gain_db", limit(mid1Freq), mid1Q, mid1Gain},
                     {BandKind::Peak, "mid2_gain_db", limit(mid2Freq), mid2Q, mid2Gain},
                     {BandKind::HighShelf, "high_gain_db", limit(highFreq), kShelfQ, highGain}};
    for (Band& band : bands) {
        const float usable = usableGainDb(band, rate);
        band.gainDb = limitParam(context, id(), band.gainKey, band.gainDb, usable, usable);
    }
    const float reportsAfter[3] = {0.2f, 0.45f, 0.7f};

    ScopedSampleBuffer out(makeSampleBuffer(input, n));
    out.get().sampleRate = sampleRate;
    float* y = out.get().data;
    reportProgress(progress, 0.0f, "EQ: filtering");
    for (int b = 0; b < 4; ++b) {
        applyBand(bands[b], y, n, rate, context.cancel);
        if (b < 3) reportProgress(progress, reportsAfter[b], "EQ: filtering");
    }

    reportProgress(progress, 1.0f, "EQ Parametric: complete");
    return guardedResult(out.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
