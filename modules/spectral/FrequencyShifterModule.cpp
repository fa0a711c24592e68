// Frequency shifter: moves whole bins of 4096-point frames by the shift rounded to the bin spacing, with an
// optional second copy shifted 1.5 times as far, mixed with the dry input.
#include "modules/spectral/FrequencyShifterModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/RealFft.h"
#include "modules/spectral/SpectralFrames.h"

namespace nimbral {

namespace {

using namespace spectral;

constexpr const char* kId = "frequency_shifter";
constexpr int kFrame = 4096;
constexpr int kHop = kFrame / 2;
constexpr int kBins = kFrame / 2 + 1;

// Writes the bin-shifted resynthesis of input into output (count floats, expected zeroed).
void shiftSpectrumBins(const float* input, float* output, int count, int sampleRate, float shiftHz, RealFft& fft,
                       const std::vector<float>& window, const CancelCheck& cancel) {
    const int shiftBins = static_cast<int>(std::lround(static_cast<double>(kFrame) * shiftHz / sampleRate));
    std::vector<float> frame(2 * kFrame);
    std::vector<float> shifted(2 * kFrame);
    PageArray weight(static_cast<std::size_t>(count));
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
        for (int i = 0; i < kFrame; ++i) {
            output[start + i] += sign * shifted[i] * window[i];
            weight[start + i] += window[i] * window[i];
        }
    }
    // Inside the signal the summed square windows never fall below 0.5. Near the first and last
    // frames they shrink towards 0, and dividing by them there would blow a window-scaled sample up
    // ten-thousandfold; the output's peak guard would then turn the whole result down to near silence.
    // Flooring the divisor at 0.25 leaves the inside exact and lets the edges fade in and out instead.
    for (int i = 0; i < count; ++i) output[i] = output[i] / std::max(weight[i], 0.25f);
}

}  // namespace

SampleBuffer FrequencyShifterModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                             std::mt19937& rng, ModuleProgress progress) {
    if (input == nullptr || count <= 0 || sampleRate <= 0) return emptyResult(sampleRate);

    // A shift of a full sample rate already moves every bin out of the frame.
    const float rate = static_cast<float>(sampleRate);
    const float shiftHz = readParam("shift_hz", context, -50.0f, 50.0f, rng, -rate, rate);
    const float wet = readParam("wet", context, 0.3f, 0.8f, rng, 0.0f, 1.0f);
    const float feedback = readParam("feedback", context, 0.0f, 0.5f, rng, 0.0f, 1.0f);
    reportProgress(progress, 0.0f, kId);

    const WindowPair windows = makeHannWindowPair(kFrame);
    RealFft fft(kFrame);
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, count));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    shiftSpectrumBins(input, out.data, count, sampleRate, shiftHz, fft, windows.analysis, context.cancel);
    reportProgress(progress, 0.5f, kId);

    if (feedback > 0.05f) {
        PageArray second(static_cast<std::size_t>(count));
        shiftSpectrumBins(out.data, second.data(), count, sampleRate, 1.5f * shiftHz, fft, windows.analysis,
                          context.cancel);
        for (int i = 0; i < count; ++i) out.data[i] += feedback * second[i];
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
