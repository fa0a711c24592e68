// Frequency shifter: moves whole bins of 4096-point frames by the shift rounded to the bin spacing, with an
// optional second copy shifted 1.5 times as far, mixed with the dry input.
#include "modules/spectral/FrequencyShifterModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/RealFft.h"
#include "modules/shared/ParamLimits.h"
#include "modules/spectral/SpectralFrames.h"

namespace nimbral {

namespace {

using namespace spectral;

constexpr const char* kId = "frequency_shifter";
constexpr int kFrame = 4096;
constexpr int kHop = kFrame / 2;
constexpr int kBins = kFrame / 2 + 1;

// The bin-shifted resynthesis of input, handed to finished(position, value) front to back as
// soon as no later frame adds to a position: only one frame's span of the sum is kept, so a
// caller may overwrite input at the positions it is handed.
template <class Finished>
void shiftSpectrumBins(const float* input, int count, int sampleRate, float shiftHz, RealFft& fft,
                       const std::vector<float>& window, const CancelCheck& cancel, Finished&& finished) {
    const int shiftBins = static_cast<int>(std::lround(static_cast<double>(kFrame) * shiftHz / sampleRate));
    std::vector<float> frame(2 * kFrame);
    std::vector<float> shifted(2 * kFrame);
    const int frames = count >= kFrame ? (count - kFrame) / kHop + 1 : 0;
    std::vector<float> squares(window.size());
    for (std::size_t i = 0; i < window.size(); ++i) squares[i] = window[i] * window[i];
    const OverlapWeights weights(std::move(squares), kHop, frames, static_cast<std::size_t>(count));
    // sum[i] holds position done + i; positions before done are handed on.
    std::vector<float> sum(kFrame, 0.0f);
    std::vector<float> weight(kFrame);
    std::size_t done = 0;
    // Inside the signal the summed square windows never fall below 0.5. Near the first and last
    // frames they shrink towards 0, and dividing by them there would blow a window-scaled sample up
    // ten-thousandfold; the output's peak guard would then turn the whole result down to near silence.
    // Flooring the divisor at 0.25 leaves the inside exact and lets the edges fade in and out instead.
    auto handOn = [&](std::size_t length) {
        weights.fill(weight.data(), done, static_cast<int>(length));
        for (std::size_t i = 0; i < length; ++i) finished(done + i, sum[i] / std::max(weight[i], 0.25f));
        std::copy(sum.begin() + static_cast<std::ptrdiff_t>(length), sum.end(), sum.begin());
        std::fill(sum.end() - static_cast<std::ptrdiff_t>(length), sum.end(), 0.0f);
        done += length;
    };
    // Moving k bins shifts each frame relative to its own start, which at a hop of half a frame
    // turns the phase by pi * k from one frame to the next. For odd k neighbouring frames would
    // cancel where they overlap (the tone splits to k - 1 and k + 1 bins); flipping every other
    // frame keeps the shifted frames continuous.
    const bool flipOddFrames = (shiftBins % 2) != 0;
    bool oddFrame = false;
    for (std::size_t start = 0; start + kFrame <= static_cast<std::size_t>(count); start += kHop, oddFrame = !oddFrame) {
        cancel.poll();
        for (int i = 0; i < kFrame; ++i) frame[i] = input[start + i] * window[i];
        std::fill(frame.begin() + kFrame, frame.end(), 0.0f);
        fft.forward(frame.data());
        std::fill(shifted.begin(), shifted.end(), 0.0f);
        const int first = std::max(0, -shiftBins);
        const int last = std::min(kBins - 1, kBins - 1 - shiftBins);
        for (int j = first; j <= last; ++j) {
            shifted[2 * (j + shiftBins)] = frame[2 * j];
            shifted[2 * (j + shiftBins) + 1] = frame[2 * j + 1];
        }
        fft.inverse(shifted.data());
        const float sign = flipOddFrames && oddFrame ? -1.0f : 1.0f;
        for (int i = 0; i < kFrame; ++i) sum[static_cast<std::size_t>(i)] += sign * shifted[i] * window[i];
        // No later frame starts before start + kHop.
        handOn(kHop);
    }
    while (done < static_cast<std::size_t>(count))
        handOn(std::min<std::size_t>(kFrame, static_cast<std::size_t>(count) - done));
}

}  // namespace

SampleBuffer FrequencyShifterModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                             std::mt19937& rng, ModuleProgress progress) {
    if (input == nullptr || count <= 0 || sampleRate <= 0) return emptyResult(sampleRate);

    // A shift of a full sample rate already moves every bin out of the frame, as any larger one does.
    // The mix share and the feedback (whose sum is brought back to a peak of 1) are used as given,
    // held within a million.
    const float rate = static_cast<float>(sampleRate);
    const float shiftHz = readParam("shift_hz", context, -50.0f, 50.0f, rng, -rate, rate);
    const float wet = readParam("wet", context, 0.3f, 0.8f, rng, -kLargestAmount, kLargestAmount);
    const float feedback = readParam("feedback", context, 0.0f, 0.5f, rng, -kLargestAmount, kLargestAmount);
    reportProgress(progress, 0.0f, kId);

    const WindowPair windows = makeHannWindowPair(kFrame);
    RealFft fft(kFrame);
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, count));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    float* y = out.data;
    shiftSpectrumBins(input, count, sampleRate, shiftHz, fft, windows.analysis, context.cancel,
                      [y](std::size_t i, float v) { y[i] = v; });
    reportProgress(progress, 0.5f, kId);

    if (feedback > 0.05f) {
        // The second shift reads the first from positions it has not handed on yet, so its share
        // goes straight into the result.
        shiftSpectrumBins(y, count, sampleRate, 1.5f * shiftHz, fft, windows.analysis, context.cancel,
                          [y, feedback](std::size_t i, float v) { y[i] += feedback * v; });
        const float peak = peakAbs(out.data, static_cast<std::size_t>(count));
        if (peak > 1.0f)
            for (int i = 0; i < count; ++i) out.data[i] /= peak;
    }

    mixWithDry(out.data, input, count, wet);
    reportProgress(progress, 1.0f, kId);
    progress = nullptr;
    return guardedResult(result.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
