// Spectral cross-synthesis: peak-normalised envelope sets from a carrier and a modulator stretch of the
// input, scanned and blended geometrically, shape every frame of the input's short-time spectrum.
#include "modules/spectral/SpectralCrosssynthModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/RealFft.h"
#include "modules/shared/ParamLimits.h"
#include "modules/spectral/SpectralFrames.h"

namespace nimbral {

namespace {

using namespace spectral;

// Reshapes the input with gains measured from the input itself. captureEnvelopeFrames fills both
// sets before the main loop, borrowing the FFT and the frame buffer that the loop then reuses. For
// a frame, scan turns its time into two neighbouring rows of either set, and the interpolated rows
// become one gain per bin. The overlap-added sum is then divided by the window weight, scaled to
// the input's peak and mixed with the input, in that order.
constexpr const char* kId = "spectral_crosssynth";
constexpr int kFrame = 4096;
constexpr int kHop = 1024;
constexpr int kBins = kFrame / 2 + 1;
constexpr float kPi = std::numbers::pi_v<float>;

struct EnvelopeSet {
    std::vector<float> rows;  // rowCount rows of kBins, each with its largest value at 1
    int rowCount = 0;
};

// Spreads rowCount frames evenly from start to end and turns each into a magnitude row. With
// 480000 samples at 48000 Hz, position 0.25 and duration 2, start is 120000, end is 216000 and six
// rows begin 19200 samples apart. frame needs at least kFrame + 2 floats, because the spectrum
// comes back in it as kBins interleaved pairs.
EnvelopeSet captureEnvelopeFrames(float position, float duration, const float* input, int count, int sampleRate,
                                  float smoothing, const WindowPair& windows, RealFft& fft, std::vector<float>& frame) {
    const std::int64_t total = count;
    const std::int64_t lastStart = std::max<std::int64_t>(total - kFrame, 0);
    const std::int64_t length = static_cast<std::int64_t>(static_cast<double>(sampleRate) * duration);
    const std::int64_t start = std::clamp<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(count) * position),
                                                        0, std::max<std::int64_t>(total - length, 0));
    EnvelopeSet set;
    // The minimum of four rows also keeps the divisor rowCount - 1 above zero.
    set.rowCount = std::clamp(static_cast<int>(3.0f * duration), 4, 16);
    std::int64_t end = std::min(total - kFrame, start + length);
    // A stretch with no room gets up to two frames of length instead. end can still lie below
    // start, or be negative for an input shorter than a frame, so q is clamped again for each row.
    if (end <= start) end = std::min(total - kFrame, start + 2 * kFrame);

    set.rows.resize(static_cast<std::size_t>(set.rowCount) * kBins);
    for (int r = 0; r < set.rowCount; ++r) {
        const std::int64_t q = std::clamp<std::int64_t>(start + (r * (end - start)) / (set.rowCount - 1), 0, lastStart);
        std::fill(frame.begin(), frame.end(), 0.0f);
        const int available = static_cast<int>(std::min<std::int64_t>(kFrame, total - q));
        for (int i = 0; i < available; ++i) frame[i] = input[q + i] * windows.analysis[i];
        fft.forward(frame.data());
        float* row = set.rows.data() + static_cast<std::size_t>(r) * kBins;
        for (int k = 0; k < kBins; ++k) row[k] = std::hypot(frame[2 * k], frame[2 * k + 1]);
        if (smoothing > 0.0f) smoothAcrossBins(row, kBins, 20.0f * smoothing);
        const float peak = *std::max_element(row, row + kBins);
        // A near-silent row keeps its tiny values; dividing would blow noise up to full level or
        // divide by zero.
        if (peak > 1e-10f)
            for (int k = 0; k < kBins; ++k) row[k] /= peak;
    }
    return set;
}

// Interpolated envelope rows for a scan position that sweeps the set back and forth.
struct ScanPoint {
    const float* rowA;
    const float* rowB;
    float frac;
};

// The sine is 0 at t = 0, so the sweep begins mid-set: six rows give p = 2.5, halfway between rows
// 2 and 3. At p = 5 both pointers meet on the last row with frac 0. They point into set.rows, so
// the set has to outlive the ScanPoint.
ScanPoint scan(const EnvelopeSet& set, float rate, float t) {
    const float last = static_cast<float>(set.rowCount - 1);
    const float p = std::clamp((std::sin(rate * t) + 1.0f) * 0.5f * last, 0.0f, last);
    const int i = static_cast<int>(p);
    const int next = std::min(i + 1, set.rowCount - 1);
    return {set.rows.data() + static_cast<std::size_t>(i) * kBins, set.rows.data() + static_cast<std::size_t>(next) * kBins,
            p - static_cast<float>(i)};
}

}  // namespace

SampleBuffer SpectralCrosssynthModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                               std::mt19937& rng, ModuleProgress progress) {
    if (input == nullptr || count <= 0 || sampleRate <= 0) return emptyResult(sampleRate);

    // Used as given (the capture starts and rows are clamped into the channel), only held within a
    // million, so that positions and durations times the channel's length or rate stay whole numbers
    // and the envelope's gain stays finite. The spectral smoothing is limited to 0.06, as always.
    const float carrierPosition =
        readParam("carrier_position", context, 0.1f, 0.4f, rng, -kLargestAmount, kLargestAmount);
    // Not const, because the spacing check below may move it: with the carrier at 0.4, a modulator
    // at 0.5 is too close and goes to 0.2.
    float modulatorPosition =
        readParam("modulator_position", context, 0.5f, 0.9f, rng, -kLargestAmount, kLargestAmount);
    const float carrierDuration =
        readParam("carrier_duration", context, 1.0f, 3.0f, rng, -kLargestAmount, kLargestAmount);
    const float modulatorDuration =
        readParam("modulator_duration", context, 0.5f, 2.0f, rng, -kLargestAmount, kLargestAmount);
    const float blend = readParam("blend", context, 0.3f, 0.7f, rng, -kLargestAmount, kLargestAmount);
    const float smoothing = readParam("spectral_smoothing", context, 0.01f, 0.06f, rng, -FLT_MAX, 0.06f);
    const float morphSpeed = readParam("morph_speed", context, 0.3f, 2.0f, rng, -kLargestAmount, kLargestAmount);
    const float morphDepth = readParam("morph_depth", context, 0.4f, 0.9f, rng, -kLargestAmount, kLargestAmount);
    const float wet = readParam("wet", context, 0.5f, 0.8f, rng, -kLargestAmount, kLargestAmount);
    reportProgress(progress, 0.0f, kId);

    // Two stretches too close together would impose nearly the same envelope twice.
    if (std::fabs(carrierPosition - modulatorPosition) < 0.2f)
        modulatorPosition = modulatorPosition >= 0.5f ? std::max(modulatorPosition - 0.3f, 0.1f)
                                                      : std::min(modulatorPosition + 0.3f, 0.9f);

    const WindowPair windows = makeHannWindowPair(kFrame);
    RealFft fft(kFrame);
    std::vector<float> frame(2 * kFrame);
    const EnvelopeSet carrier =
        captureEnvelopeFrames(carrierPosition, carrierDuration, input, count, sampleRate, smoothing, windows, fft, frame);
    const EnvelopeSet modulator =
        captureEnvelopeFrames(modulatorPosition, modulatorDuration, input, count, sampleRate, smoothing, windows, fft, frame);
    reportProgress(progress, 0.25f, kId);

    ScopedSampleBuffer result(makeSampleBuffer(nullptr, count));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    const float duration = static_cast<float>(count) / static_cast<float>(sampleRate);
    // 10000 samples give 5904 / 1024 + 1 = 6 frames, the last ending at 9216. An input shorter
    // than kFrame still yields 1 here, and the loop condition then keeps that frame from reading
    // past the end.
    const int frames = std::max(1, (count - kFrame) / kHop + 1);
    const float lastFrame = static_cast<float>(std::max(frames - 1, 1));
    const float depth = morphDepth * blend;

    for (int f = 0; f < frames && static_cast<std::int64_t>(f) * kHop + kFrame <= count; ++f) {
        context.cancel.poll();
        const std::size_t start = static_cast<std::size_t>(f) * kHop;
        for (int i = 0; i < kFrame; ++i) frame[i] = input[start + i] * windows.analysis[i];
        std::fill(frame.begin() + kFrame, frame.end(), 0.0f);
        fft.forward(frame.data());

        // g runs from 0 (carrier) at the first frame to 1 (modulator) at the last. t has to be
        // taken from it before it is bent below.
        float g = static_cast<float>(f) / lastFrame;
        const float t = g * duration;
        const ScanPoint c = scan(carrier, 0.30499223f * morphSpeed, t);
        const ScanPoint m = scan(modulator, 0.17771532f * morphSpeed, t);
        // Above speed 1 the blend swings instead of ramping: at speed 2 it reaches 1 halfway
        // through and is back at 0 by the last frame.
        if (morphSpeed > 1.0f) g = (std::sin(morphSpeed * kPi * g - kPi / 2.0f) + 1.0f) * 0.5f;

        for (int k = 0; k < kBins; ++k) {
            const float eC = (1.0f - c.frac) * c.rowA[k] + c.frac * c.rowB[k];
            const float eM = (1.0f - m.frac) * m.rowA[k] + m.frac * m.rowB[k];
            // Weighted geometric mean: envelopes 1 and 0.01 at g = 0.5 give 0.1. The added 1e-10
            // keeps log from returning minus infinity, which times a zero weight would be NaN.
            const float envelope = std::exp((1.0f - g) * std::log(eC + 1e-10f) + g * std::log(eM + 1e-10f));
            // With depth 0.4, an envelope of 0.1 gives a gain of 0.64 and an envelope of 1 leaves
            // the bin unchanged. Real and imaginary parts share the gain, so a positive one keeps
            // the phase.
            const float gain = 1.0f - depth + envelope * depth;
            frame[2 * k] *= gain;
            frame[2 * k + 1] *= gain;
        }
        fft.inverse(frame.data());
        for (int i = 0; i < kFrame; ++i) out.data[start + i] += frame[i] * windows.synthesis[i];
        if (f % 50 == 0) reportProgress(progress, 0.25f + 0.65f * static_cast<float>(f) / static_cast<float>(frames), kId);
    }

    // Samples no frame reaches (short inputs, the uncovered tail) stay dry. Only whole frames are
    // added; the window weights are worked out a block at a time.
    const OverlapWeights weights(windows, kHop, count >= kFrame ? frames : 0, static_cast<std::size_t>(count));
    // The division undoes the summed window products. Sample 0 has weight 0, since the window
    // starts at 0, and takes the dry value.
    weights.forEachBlock([&](std::size_t from, int length, const float* weight) {
        float* y = out.data + from;
        const float* dry = input + from;
        for (int i = 0; i < length; ++i) y[i] = weight[i] > 1e-10f ? y[i] / weight[i] : dry[i];
    });

    // Comes before the mix, so that wet weighs two signals of matching peak.
    matchPeak(out.data, count, peakAbs(input, static_cast<std::size_t>(count)));
    mixWithDry(out.data, input, count, wet);

    reportProgress(progress, 1.0f, kId);
    progress = nullptr;
    return guardedResult(result.release(), 0.95f, 0.9f);
}

}  // namespace nimbral
