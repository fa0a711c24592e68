// Running a pitch-family module on a test signal and measuring what came out.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/ModuleBase.h"
#include "core/RealFft.h"

namespace nimbral::pitch_test {

// Runs a module once on a vector of samples and measures what came back, both in time and by
// spectrum. runModule builds the context and the generator for the call, copies the results into
// plain vectors and frees the module's buffer, so a ModuleRun stands on its own afterwards. The
// two spectral measures transform in place in a frame of size + 2 floats, where bin k has its two
// parts at 2k and 2k + 1.
struct ModuleRun {
    std::vector<float> samples;
    int sampleRate = 0;
    ParamMap params;
    std::vector<float> progress;
};

inline ModuleRun runModule(ModuleBase& module, const std::vector<float>& input, int sampleRate, ParamMap params = {},
                           std::uint32_t seed = 7) {
    ModuleContext context;
    context.params = std::move(params);
    std::mt19937 rng(seed);
    ModuleRun run;
    SampleBuffer out = module.process(input.data(), static_cast<int>(input.size()), sampleRate, context, rng,
                                      [&](float p, const char*) { run.progress.push_back(p); });
    run.samples.assign(out.data, out.data + out.sampleCount);
    run.sampleRate = out.sampleRate;
    // Read back after process, so a value the module drew or limited itself shows up here.
    run.params = context.params;
    freeSampleBuffer(out);
    return run;
}

// Strongest frequency of a Hann-windowed 8192-sample stretch from the middle,
// refined by parabolic interpolation of the log magnitudes.
inline float dominantFrequency(const std::vector<float>& x, int sampleRate, std::size_t size = 8192,
                               std::size_t start = std::size_t(-1)) {
    // The default centres the frame: 44100 samples give (44100 - 8192) / 2 = 17954. A signal
    // shorter than the frame starts at 0 and the rest of the frame stays zero.
    if (start == std::size_t(-1)) start = x.size() > size ? (x.size() - size) / 2 : 0;
    RealFft fft(static_cast<int>(size));
    std::vector<float> frame(size + 2, 0.0f);
    for (std::size_t i = 0; i < size && start + i < x.size(); ++i)
        frame[i] = x[start + i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / size));
    fft.forward(frame.data());
    // The small constant keeps the logarithms below finite when a bin is empty.
    auto magnitude = [&](std::size_t k) { return std::hypot(frame[2 * k], frame[2 * k + 1]) + 1e-12; };
    std::size_t best = 1;
    // Skips DC and stops before size / 2, so the peak has a neighbour on both sides.
    for (std::size_t k = 1; k < size / 2; ++k)
        if (magnitude(k) > magnitude(best)) best = k;
    const double a = std::log(magnitude(best - 1));
    const double b = std::log(magnitude(best));
    const double c = std::log(magnitude(best + 1));
    const double denominator = a - 2.0 * b + c;
    // Vertex of the parabola through the three logs, in bins from the peak: a = 0, b = 2, c = 1
    // gives 0.5 * -1 / -3 = 0.17, towards the larger neighbour. Three equal values, as in silence,
    // would divide by zero.
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return static_cast<float>((static_cast<double>(best) + offset) * sampleRate / static_cast<double>(size));
}

// Energy of the spectrum of x within +-halfWidth Hz of f (whole signal, one FFT).
inline double bandEnergy(const std::vector<float>& x, int sampleRate, float f, float halfWidth) {
    std::size_t size = 1;
    while (size < x.size()) size *= 2;
    RealFft fft(static_cast<int>(size));
    std::vector<float> frame(size + 2, 0.0f);
    std::copy(x.begin(), x.end(), frame.begin());
    fft.forward(frame.data());
    double sum = 0.0;
    for (std::size_t k = 0; k <= size / 2; ++k) {
        const double hz = static_cast<double>(k) * sampleRate / static_cast<double>(size);
        // The sum is not scaled by the FFT size, so compare bands only between signals padded to
        // the same size.
        if (std::fabs(hz - f) <= halfWidth) sum += double(frame[2 * k]) * frame[2 * k] + double(frame[2 * k + 1]) * frame[2 * k + 1];
    }
    return sum;
}

// A steady tone with harmonics (not a pure sine, so phase handling shows).
inline std::vector<float> tone(float hz, float seconds, int sampleRate, float amplitude = 0.5f) {
    std::vector<float> x(static_cast<std::size_t>(seconds * static_cast<float>(sampleRate)));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        x[i] = amplitude * static_cast<float>(0.7 * std::sin(2.0 * M_PI * hz * t) +
                                              0.3 * std::sin(2.0 * M_PI * 2.0 * hz * t + 0.5));
    }
    return x;
}

inline float peakOf(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

inline double rmsOf(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x) s += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

inline bool allFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace nimbral::pitch_test
