// Spectral blur: analyse every frame into magnitude and phase tables, smooth the magnitudes across bins and
// frames, resynthesise with the original phases, match the input's peak and mix with the dry signal.
#include "modules/spectral/SpectralBlurModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/RealFft.h"
#include "modules/spectral/SpectralFrames.h"

namespace nimbral {

namespace {

using namespace spectral;

constexpr const char* kId = "spectral_blur";
constexpr int kFrame = 2048;
constexpr int kHop = 512;
constexpr int kBins = kFrame / 2 + 1;

}  // namespace

SampleBuffer SpectralBlurModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                         std::mt19937& rng, ModuleProgress progress) {
    if (input == nullptr || count <= 0) return emptyResult(sampleRate);

    const float blurAmount = readParam("blur_amount", context, 0.3f, 8.0f, rng, 0.0f, 1000.0f);
    const float timeBlur = readParam("time_blur", context, 0.2f, 5.0f, rng, 0.0f, 1000.0f);
    const float wet = readParam("wet", context, 0.2f, 0.9f, rng, 0.0f, 1.0f);
    reportProgress(progress, 0.0f, kId);

    const WindowPair windows = makeHannWindowPair(kFrame);
    RealFft fft(kFrame);
    std::vector<float> frame(2 * kFrame);
    const int frames = std::max(1, (count - kFrame) / kHop + 1);
    const std::size_t cells = static_cast<std::size_t>(frames) * kBins;

    // Frame-major tables; for long inputs these are the largest buffers of the
    // call, so they live in page memory and go back to the system right after use.
    PageArray magnitude(cells);
    PageArray phase(cells);
    for (int f = 0; f < frames; ++f) {
        context.cancel.poll();
        const std::size_t start = static_cast<std::size_t>(f) * kHop;
        const int available = static_cast<int>(std::min<std::size_t>(kFrame, static_cast<std::size_t>(count) - start));
        std::fill(frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < available; ++i) frame[i] = input[start + i] * windows.analysis[i];
        fft.forward(frame.data());
        float* mag = magnitude.data() + static_cast<std::size_t>(f) * kBins;
        float* ph = phase.data() + static_cast<std::size_t>(f) * kBins;
        for (int k = 0; k < kBins; ++k) {
            const float re = frame[2 * k];
            const float im = frame[2 * k + 1];
            mag[k] = std::sqrt(re * re + im * im);
            ph[k] = std::atan2(im, re);
        }
    }
    reportProgress(progress, 0.3f, kId);

    for (int f = 0; f < frames; ++f) {
        context.cancel.poll();
        smoothAcrossBins(magnitude.data() + static_cast<std::size_t>(f) * kBins, kBins, blurAmount);
    }
    reportProgress(progress, 0.45f, kId);

    if (timeBlur > 0.1f && frames > 1) smoothColumns(magnitude.data(), frames, kBins, timeBlur, context.cancel);
    reportProgress(progress, 0.6f, kId);

    ScopedSampleBuffer result(makeSampleBuffer(nullptr, count));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    PageArray weight(static_cast<std::size_t>(count));
    for (int f = 0; f < frames; ++f) {
        context.cancel.poll();
        const float* mag = magnitude.data() + static_cast<std::size_t>(f) * kBins;
        const float* ph = phase.data() + static_cast<std::size_t>(f) * kBins;
        for (int k = 0; k < kBins; ++k) {
            frame[2 * k] = mag[k] * std::cos(ph[k]);
            frame[2 * k + 1] = mag[k] * std::sin(ph[k]);
        }
        fft.inverse(frame.data());
        const std::size_t start = static_cast<std::size_t>(f) * kHop;
        const int stop = static_cast<int>(std::min<std::size_t>(kFrame, static_cast<std::size_t>(count) - start));
        for (int i = 0; i < stop; ++i) {
            out.data[start + i] += frame[i] * windows.synthesis[i];
            weight[start + i] += windows.analysis[i] * windows.synthesis[i];
        }
    }
    magnitude.reset();
    phase.reset();

    // Where frames barely overlap (edges, uncovered tail) the division is unreliable: keep the dry sample.
    const float threshold = 0.005f * peakAbs(weight.data(), weight.size());
    for (int i = 0; i < count; ++i) out.data[i] = weight[i] > threshold ? out.data[i] / weight[i] : input[i];
    weight.reset();

    matchPeak(out.data, count, peakAbs(input, static_cast<std::size_t>(count)));
    mixWithDry(out.data, input, count, wet);

    reportProgress(progress, 1.0f, kId);
    progress = nullptr;
    return guardedResult(result.release(), 0.95f, 0.9f);
}

}  // namespace nimbral
