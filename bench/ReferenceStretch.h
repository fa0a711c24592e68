// A minimal stretch to measure the engine against on the same machine in the same process:
// Hann frames of a given size and hops, FFTW, one uniform random phase per bin (from a
// table of 65536 angles), overlap-add, one thread, nothing else. A busy machine slows both
// alike, so the ratio of the two times shows progress where the absolute figures cannot.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace nimbral::bench {

struct ReferenceStretchResult {
    double seconds = 0.0;
    double checksum = 0.0;  // keeps the work from being optimised away
};

// Stretches each channel (count samples each) to outputCount samples.
inline ReferenceStretchResult referenceStretch(const std::vector<const float*>& channels, int count, int fftSize,
                                               int inputHop, int outputHop, long long outputCount) {
    const auto start = std::chrono::steady_clock::now();
    const int bins = fftSize / 2 + 1;
    float* real = fftwf_alloc_real(static_cast<std::size_t>(fftSize));
    fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(bins));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(fftSize, real, spectrum, FFTW_ESTIMATE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(fftSize, spectrum, real, FFTW_ESTIMATE);

    constexpr int kAngles = 65536;
    std::vector<float> cosTable(kAngles), sinTable(kAngles);
    for (int i = 0; i < kAngles; ++i) {
        const double a = 2.0 * M_PI * i / kAngles;
        cosTable[static_cast<std::size_t>(i)] = static_cast<float>(std::cos(a));
        sinTable[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(a));
    }
    std::vector<float> window(static_cast<std::size_t>(fftSize));
    for (int k = 0; k < fftSize; ++k)
        window[static_cast<std::size_t>(k)] = 0.5f - 0.5f * std::cos(2.0f * static_cast<float>(M_PI) * k / fftSize);
    const float scale = 1.0f / static_cast<float>(fftSize);

    std::mt19937 rng(1);
    ReferenceStretchResult result;
    std::vector<float> output(static_cast<std::size_t>(outputCount));
    const long long frames = std::max(1LL, (outputCount - fftSize) / outputHop + 1);
    for (const float* source : channels) {
        std::fill(output.begin(), output.end(), 0.0f);
        for (long long h = 0; h < frames; ++h) {
            const long long pos = std::min(h * inputHop, static_cast<long long>(std::max(0, count - fftSize)));
            for (int k = 0; k < fftSize; ++k) real[k] = source[pos + k] * window[static_cast<std::size_t>(k)];
            fftwf_execute(forward);
            for (int i = 0; i < bins; ++i) {
                const float magnitude = std::sqrt(spectrum[i][0] * spectrum[i][0] + spectrum[i][1] * spectrum[i][1]);
                const std::uint32_t angle = rng() >> 16;
                spectrum[i][0] = magnitude * cosTable[angle];
                spectrum[i][1] = magnitude * sinTable[angle];
            }
            fftwf_execute(inverse);
            float* out = output.data() + h * outputHop;
            for (int k = 0; k < fftSize; ++k) out[k] += real[k] * window[static_cast<std::size_t>(k)] * scale;
        }
        result.checksum += output[static_cast<std::size_t>(outputCount / 2)];
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(real);
    fftwf_free(spectrum);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace nimbral::bench
