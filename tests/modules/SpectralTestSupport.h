// Running one spectral module on a test signal and measuring what comes out.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/ModuleBase.h"
#include "core/RealFft.h"
#include "core/SampleBuffer.h"

namespace nimbral::spectral_test {

// Turns one module call into plain vectors that a test can measure. renderModule copies the
// samples and moves the parameter map out before it frees the module's buffer, so a Rendered owns
// all it holds. The measuring helpers work on any sample vector; magnitudeSpectrum feeds
// loudestBin.
struct Rendered {
    std::vector<float> samples;
    int sampleRate = 0;
    ParamMap params;  // the map after the call: drawn and clamped values included
};

// The map is taken by value, so the module's edits never reach the caller's copy and come back
// only in the result. The generator is seeded anew on every call.
inline Rendered renderModule(ModuleBase& module, const std::vector<float>& input, int sampleRate, ParamMap params,
                             std::uint32_t seed = 1) {
    ModuleContext context;
    context.params = std::move(params);
    std::mt19937 rng(seed);
    SampleBuffer out = module.process(input.empty() ? nullptr : input.data(), static_cast<int>(input.size()),
                                      sampleRate, context, rng, nullptr);
    Rendered r;
    // A null buffer leaves samples empty, so a module that gives no result looks like one of
    // length 0.
    if (out.data != nullptr) r.samples.assign(out.data, out.data + out.sampleCount);
    r.sampleRate = out.sampleRate;
    r.params = std::move(context.params);
    freeSampleBuffer(out);
    return r;
}

// Hann-windowed magnitude spectrum of n samples starting at from (n a power of two).
inline std::vector<float> magnitudeSpectrum(const std::vector<float>& x, std::size_t from, int n) {
    // The transform works in place and leaves n / 2 + 1 re/im pairs, hence two extra floats: n =
    // 1024 needs 1026 for 513 bins.
    std::vector<float> frame(static_cast<std::size_t>(n) + 2, 0.0f);
    // Past the end of x the frame stays zero.
    for (int i = 0; i < n && from + i < x.size(); ++i)
        frame[i] = x[from + i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
    RealFft fft(n);
    fft.forward(frame.data());
    std::vector<float> mag(static_cast<std::size_t>(n) / 2 + 1);
    for (std::size_t k = 0; k < mag.size(); ++k) mag[k] = std::hypot(frame[2 * k], frame[2 * k + 1]);
    return mag;
}

// Bin k stands for k * rate / n Hz; the lowest bin wins a tie.
inline int loudestBin(const std::vector<float>& mag) {
    return static_cast<int>(std::max_element(mag.begin(), mag.end()) - mag.begin());
}

inline bool allFinite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

// NaN samples are passed over, so pair this with allFinite. An empty range gives 0.
inline float maxAbs(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0.0f;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

}  // namespace nimbral::spectral_test
