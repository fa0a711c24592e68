// Spectral blur: analyse every frame into a magnitude table, smooth the magnitudes across bins and
// frames, resynthesise with the original phases, match the input's peak and mix with the dry signal.
#include "modules/spectral/SpectralBlurModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <memory>
#include <optional>
#include <vector>

#include "core/RealFft.h"
#include "core/ScratchTurn.h"
#include "core/WorkerPool.h"
#include "modules/shared/ParamLimits.h"
#include "modules/spectral/SpectralFrames.h"

namespace nimbral {

namespace {

using namespace spectral;

constexpr const char* kId = "spectral_blur";
constexpr int kFrame = 2048;
constexpr int kHop = 512;
constexpr int kBins = kFrame / 2 + 1;
// Frames turned together on the worker pool before their sums go into the result in frame order.
constexpr int kBatchFrames = 256;

// The spectrum of frame f of the input (its windowed samples, zero past the end) in the
// transform's own buffers.
void analyseFrame(RealFft& fft, const float* input, int count, int f, const std::vector<float>& window) {
    const std::size_t start = static_cast<std::size_t>(f) * kHop;
    const int available = static_cast<int>(std::min<std::size_t>(kFrame, static_cast<std::size_t>(count) - start));
    float* time = fft.timeBuffer();
    for (int i = 0; i < available; ++i) time[i] = input[start + i] * window[i];
    std::fill(time + available, time + kFrame, 0.0f);
    fft.forwardInPlace();
}

// Runs frame(f, j) for every frame f (j: its place in the batch) on the worker pool, a batch at a
// time between cancel checks, and then batchDone(first, batch) on the calling thread.
template <class Frame, class BatchDone>
void forEachFrameBatch(int frames, const CancelCheck& cancel, Frame&& frame, BatchDone&& batchDone) {
    for (int first = 0; first < frames; first += kBatchFrames) {
        cancel.poll();
        const int batch = std::min(kBatchFrames, frames - first);
        parallelFor(batch, [&](int j) { frame(first + j, j); });
        batchDone(first, batch);
    }
}

// Runs block(from, length, scratch) over 0 .. count - 1 in blocks on the worker pool, with a
// scratch array of the block's length for each.
template <class Block>
void forEachBlock(int count, Block&& block) {
    constexpr int kBlock = 1 << 16;
    const int blocks = (count + kBlock - 1) / kBlock;
    parallelFor(blocks, [&](int b) {
        const int from = b * kBlock;
        const int length = std::min(kBlock, count - from);
        std::vector<float> scratch(static_cast<std::size_t>(length));
        block(from, length, scratch.data());
    });
}

}  // namespace

SampleBuffer SpectralBlurModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                         std::mt19937& rng, ModuleProgress progress) {
    if (input == nullptr || count <= 0) return emptyResult(sampleRate);

    // Used as given: any strength of smoothing stays finite (below 0.1 it does nothing), and the mix
    // share is held only within a million.
    const float blurAmount = readParam("blur_amount", context, 0.3f, 8.0f, rng, -FLT_MAX, FLT_MAX);
    const float timeBlur = readParam("time_blur", context, 0.2f, 5.0f, rng, -FLT_MAX, FLT_MAX);
    const float wet = readParam("wet", context, 0.2f, 0.9f, rng, -kLargestAmount, kLargestAmount);
    reportProgress(progress, 0.0f, kId);

    const WindowPair windows = makeHannWindowPair(kFrame);
    const int frames = std::max(1, (count - kFrame) / kHop + 1);
    const std::size_t cells = static_cast<std::size_t>(frames) * kBins;
    ScratchShelf<RealFft> transforms([] { return std::make_unique<RealFft>(kFrame); });

    // Only the magnitudes are kept for every frame (the time smoothing runs across all of them);
    // each frame's phases are taken again from the input when it is resynthesised. The table
    // (twice a channel) lives in page memory and goes back to the system part by part as the
    // resynthesis reads it; the channels hold it in turn, each spreading its frames over the cores.
    std::optional<ScratchTurn> turn(std::in_place, context.cancel);
    PageArray magnitude(cells);
    forEachFrameBatch(
        frames, context.cancel,
        [&](int f, int) {
            transforms.with([&](RealFft& fft) {
                analyseFrame(fft, input, count, f, windows.analysis);
                const std::complex<float>* bins = fft.spectrum();
                float* mag = magnitude.data() + static_cast<std::size_t>(f) * kBins;
                for (int k = 0; k < kBins; ++k) {
                    const float re = bins[k].real();
                    const float im = bins[k].imag();
                    mag[k] = std::sqrt(re * re + im * im);
                }
                smoothAcrossBins(mag, kBins, blurAmount);
            });
        },
        [](int, int) {});
    reportProgress(progress, 0.3f, kId);
    reportProgress(progress, 0.45f, kId);

    if (timeBlur > 0.1f && frames > 1)
        smoothColumnsInParallel(magnitude.data(), frames, kBins, timeBlur, context.cancel);
    reportProgress(progress, 0.6f, kId);

    ScopedSampleBuffer result(makeSampleBuffer(nullptr, count));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    std::vector<float> shaped(static_cast<std::size_t>(kBatchFrames) * kFrame);
    forEachFrameBatch(
        frames, context.cancel,
        [&](int f, int j) {
            transforms.with([&](RealFft& fft) {
                analyseFrame(fft, input, count, f, windows.analysis);
                const float* mag = magnitude.data() + static_cast<std::size_t>(f) * kBins;
                float* bins = fft.spectrumBuffer();
                for (int k = 0; k < kBins; ++k) {
                    const float ph = std::atan2(bins[2 * k + 1], bins[2 * k]);
                    bins[2 * k] = mag[k] * std::cos(ph);
                    bins[2 * k + 1] = mag[k] * std::sin(ph);
                }
                fft.inverseInPlace();
                const float* time = fft.timeBuffer();
                float* dest = shaped.data() + static_cast<std::size_t>(j) * kFrame;
                constexpr float scale = 1.0f / static_cast<float>(kFrame);
                for (int i = 0; i < kFrame; ++i) dest[i] = (time[i] * scale) * windows.synthesis[i];
            });
        },
        [&](int first, int batch) {
            for (int j = 0; j < batch; ++j) {
                const std::size_t start = static_cast<std::size_t>(first + j) * kHop;
                const int stop =
                    static_cast<int>(std::min<std::size_t>(kFrame, static_cast<std::size_t>(count) - start));
                const float* frame = shaped.data() + static_cast<std::size_t>(j) * kFrame;
                for (int i = 0; i < stop; ++i) out.data[start + i] += frame[i];
            }
            magnitude.releaseFront(static_cast<std::size_t>(first + batch) * kBins);
        });
    magnitude.reset();
    turn.reset();

    // Where frames barely overlap (edges, uncovered tail) the division is unreliable: keep the dry sample.
    const OverlapWeights weights(windows, kHop, frames, static_cast<std::size_t>(count));
    const float threshold = 0.005f * weights.peak();
    forEachBlock(count, [&](int from, int length, float* weight) {
        weights.fill(weight, static_cast<std::size_t>(from), length);
        for (int i = 0; i < length; ++i) {
            const int p = from + i;
            out.data[p] = weight[i] > threshold ? out.data[p] / weight[i] : input[p];
        }
    });

    matchPeak(out.data, count, peakAbs(input, static_cast<std::size_t>(count)));
    mixWithDry(out.data, input, count, wet);

    reportProgress(progress, 1.0f, kId);
    progress = nullptr;
    return guardedResult(result.release(), 0.95f, 0.9f);
}

}  // namespace nimbral
