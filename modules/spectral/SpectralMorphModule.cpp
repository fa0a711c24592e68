// Spectral morph: two six-frame captures (early A, late B) of the input; every output frame interpolates
// their magnitudes geometrically and their phases by weighted phasors while scanning each capture.
#include "modules/spectral/SpectralMorphModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/RealFft.h"
#include "modules/shared/ParamLimits.h"
#include "modules/spectral/SpectralFrames.h"

namespace nimbral {

namespace {

using namespace spectral;

constexpr const char* kId = "spectral_morph";
constexpr int kCaptureFrames = 6;
constexpr float kShortestWindow = 0.15f;
constexpr int kLastCaptureFrame = kCaptureFrames - 1;

// Magnitudes and unit phasors of the six frames of one capture, row-major.
struct Capture {
    std::vector<float> magnitude;
    std::vector<float> cosPhase;
    std::vector<float> sinPhase;
};

Capture captureSpectralFrames(float position, const float* input, int count, int sampleRate, int n,
                              const WindowPair& windows, RealFft& fft, std::vector<float>& frame) {
    const int bins = n / 2 + 1;
    const std::int64_t total = count;
    const std::int64_t halfFrame = n / 2;
    const std::int64_t centre = static_cast<std::int64_t>(static_cast<double>(count) * position);
    const std::int64_t half = std::min<std::int64_t>(total / 4, sampleRate) / 2;  // a span of at most a second
    const std::int64_t start = std::max(halfFrame, centre - half);
    std::int64_t end = std::min(centre + half, total - halfFrame);
    if (end <= start) end = start + n;
    const std::int64_t lastCentre = std::max(halfFrame, total - halfFrame);

    Capture capture;
    const std::size_t cells = static_cast<std::size_t>(kCaptureFrames) * bins;
    capture.magnitude.resize(cells);
    capture.cosPhase.resize(cells);
    capture.sinPhase.resize(cells);
    for (int k = 0; k < kCaptureFrames; ++k) {
        const std::int64_t q = std::clamp(start + (k * (end - start)) / kLastCaptureFrame, halfFrame, lastCentre);
        std::fill(frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < n; ++i) {
            const std::int64_t at = q - halfFrame + i;
            if (at >= 0 && at < total) frame[i] = input[at] * windows.analysis[i];
        }
        fft.forward(frame.data());
        const std::size_t row = static_cast<std::size_t>(k) * bins;
        for (int j = 0; j < bins; ++j) {
            const float re = frame[2 * j];
            const float im = frame[2 * j + 1];
            const float phase = std::atan2(im, re);
            capture.magnitude[row + j] = std::sqrt(re * re + im * im);
            capture.cosPhase[row + j] = std::cos(phase);
            capture.sinPhase[row + j] = std::sin(phase);
        }
    }
    return capture;
}

// Scan position within a capture: row index, next row and the fraction between them.
struct ScanPoint {
    std::size_t rowA;
    std::size_t rowB;
    float frac;
};

ScanPoint scanPoint(float rate, float b, float duration, int bins) {
    const float p = std::clamp((std::sin(rate * b * duration) + 1.0f) * 0.5f * kLastCaptureFrame, 0.0f,
                               static_cast<float>(kLastCaptureFrame));
    const int i = static_cast<int>(p);
    return {static_cast<std::size_t>(i) * bins, static_cast<std::size_t>(std::min(i + 1, kLastCaptureFrame)) * bins,
            p - static_cast<float>(i)};
}

}  // namespace

SampleBuffer SpectralMorphModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                          std::mt19937& rng, ModuleProgress progress) {
    if (input == nullptr || count <= 0 || sampleRate <= 0) return emptyResult(sampleRate);

    // Used as given but where the glide or the memory could not take them. The glide raises the first
    // frame's 0 to the curve and then to smoothness + 1: below 0 either power is infinite there. A
    // window past a second makes frames (and the six-row captures) as long as half the channel; one
    // shorter than four samples (0 s or less included) has no hop and nothing to morph with, so it
    // takes the shortest window offered. Positions and the mix share are held within a million
    // (positions times the channel's length stay whole numbers).
    const float posA = readParam("capture_pos_a", context, 0.0f, 0.3f, rng, -kLargestAmount, kLargestAmount);
    const float posB = readParam("capture_pos_b", context, 0.6f, 1.0f, rng, -kLargestAmount, kLargestAmount);
    const float curve = readParam("morph_curve", context, 0.5f, 2.0f, rng, 0.0f, FLT_MAX);
    float windowSize = readParam("window_size", context, 0.15f, 0.4f, rng, -kLargestAmount, 1.0f);
    if (!(static_cast<float>(sampleRate) * windowSize >= 3.0f))
        windowSize = limitParam(context, kId, "window_size", windowSize, kShortestWindow, kShortestWindow);
    const float smoothness = readParam("smoothness", context, 0.6f, 0.95f, rng, -1.0f, FLT_MAX);
    const float wet = readParam("wet", context, 0.3f, 0.7f, rng, -kLargestAmount, kLargestAmount);
    reportProgress(progress, 0.0f, kId);

    const float early = std::min(posA, posB);
    const float late = std::max(posA, posB);
    const std::int64_t request =
        std::min<std::int64_t>(count / 2, static_cast<std::int64_t>(static_cast<float>(sampleRate) * windowSize));
    int n = 1;
    while (n < request) n *= 2;
    const int hop = n / 4;
    // Inputs of a handful of samples give no frame with a usable hop: nothing to morph.
    if (hop < 1) {
        reportProgress(progress, 1.0f, kId);
        progress = nullptr;
        return copyOfInput(input, count, sampleRate);
    }
    const int bins = n / 2 + 1;
    const int frames = std::max(1, (count - n) / hop + 1);

    const WindowPair windows = makeHannWindowPair(n);
    RealFft fft(n);
    std::vector<float> frame(2 * static_cast<std::size_t>(n));
    const Capture a = captureSpectralFrames(early, input, count, sampleRate, n, windows, fft, frame);
    const Capture b = captureSpectralFrames(late, input, count, sampleRate, n, windows, fft, frame);
    reportProgress(progress, 0.2f, kId);

    ScopedSampleBuffer result(makeSampleBuffer(nullptr, count));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    const float duration = static_cast<float>(count) / static_cast<float>(sampleRate);
    const float lastFrame = static_cast<float>(std::max(frames - 1, 1));

    for (int j = 0; j < frames && static_cast<std::int64_t>(j) * hop + n <= count; ++j) {
        context.cancel.poll();
        const float glide = static_cast<float>(j) / lastFrame;
        const float r = std::pow(glide, curve);
        const float m = std::pow(r, smoothness + 1.0f);
        const ScanPoint sa = scanPoint(0.4066563f, glide, duration, bins);
        const ScanPoint sb = scanPoint(0.26657298f, glide, duration, bins);

        for (int k = 0; k < bins; ++k) {
            const float magA = (1.0f - sa.frac) * a.magnitude[sa.rowA + k] + sa.frac * a.magnitude[sa.rowB + k];
            const float magB = (1.0f - sb.frac) * b.magnitude[sb.rowA + k] + sb.frac * b.magnitude[sb.rowB + k];
            const float magnitude = std::exp(m * std::log(magB + 1e-10f) + (1.0f - m) * std::log(magA + 1e-10f));
            const float y = (1.0f - r) * ((1.0f - sa.frac) * a.sinPhase[sa.rowA + k] + sa.frac * a.sinPhase[sa.rowB + k]) +
                            r * ((1.0f - sb.frac) * b.sinPhase[sb.rowA + k] + sb.frac * b.sinPhase[sb.rowB + k]);
            const float x = (1.0f - r) * ((1.0f - sa.frac) * a.cosPhase[sa.rowA + k] + sa.frac * a.cosPhase[sa.rowB + k]) +
                            r * ((1.0f - sb.frac) * b.cosPhase[sb.rowA + k] + sb.frac * b.cosPhase[sb.rowB + k]);
            // The direction of the averaged phasor, i.e. (cos, sin) of atan2(y, x) without the trigonometry.
            const float length = std::sqrt(x * x + y * y);
            frame[2 * k] = length > 0.0f ? magnitude * (x / length) : magnitude;
            frame[2 * k + 1] = length > 0.0f ? magnitude * (y / length) : 0.0f;
        }
        fft.inverse(frame.data());
        const std::size_t start = static_cast<std::size_t>(j) * hop;
        for (int i = 0; i < n; ++i) out.data[start + i] += frame[i] * windows.synthesis[i];
        if (j % 100 == 0) reportProgress(progress, 0.2f + 0.7f * static_cast<float>(j) / static_cast<float>(frames), kId);
    }

    // Only whole frames are added; the window weights are worked out a block at a time.
    const OverlapWeights weights(windows, hop, count >= n ? frames : 0, static_cast<std::size_t>(count));
    weights.forEachBlock([&](std::size_t from, int length, const float* weight) {
        float* y = out.data + from;
        for (int i = 0; i < length; ++i)
            if (weight[i] > 0.001f) y[i] /= weight[i];
    });

    matchPeak(out.data, count, peakAbs(input, static_cast<std::size_t>(count)));
    mixWithDry(out.data, input, count, wet);

    reportProgress(progress, 1.0f, kId);
    progress = nullptr;
    return guardedResult(result.release(), 0.95f, 0.9f);
}

}  // namespace nimbral
