// Self-test signal and measures: spectral balance through JUCE's FFT, correlations in double precision.
#include "engine/ModuleSelfTestMeasures.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/BufferOps.h"

namespace nimbral {

// Synthesises a repeatable test sound and reduces sample buffers to plain figures: band shares,
// level variation and correlation. Each figure is a ratio, so apart from the silence limits,
// turning a signal up or down barely changes it. The functions share no state, and a null pointer
// or too few samples gives zeros instead of an error. Both correlations run through one loop and
// differ only in the direction in which a is read.
std::vector<float> buildSelfTestSignal(int sampleRate) {
    if (sampleRate <= 0) return {};
    const int n = 5 * sampleRate;
    std::vector<float> x(static_cast<std::size_t>(n));
    std::mt19937 rng(12345);
    const int fade = sampleRate / 10;
    for (int l = 0; l < n; ++l) {
        const float t = static_cast<float>(l) / static_cast<float>(sampleRate);
        // The shift keeps 24 bits, which a float holds exactly, and the factor maps them to
        // 0..0.3, so the noise lies within -0.15..0.15. Raw mt19937 output is fixed by the
        // standard, unlike the library's distributions.
        const float noise = static_cast<float>(rng() >> 8) * 1.7881394e-8f - 0.15f;
        // The factors are 2 pi times the frequency: 110 and 220 Hz for the low band, 880 and 1500
        // Hz for the middle, 3500, 7000 and 12000 Hz for the high one.
        float v = 0.25f * std::sin(691.1504f * t) + 0.15f * (std::sin(1382.3008f * t) + std::sin(5529.203f * t)) +
                  0.1f * std::sin(9424.778f * t) + 0.08f * std::sin(21991.148f * t) +
                  0.05f * std::sin(43982.297f * t) + 0.03f * std::sin(75398.23f * t) + noise;
        if (fade > 0) {
            if (l > n - fade)
                v *= static_cast<float>(n - l) / static_cast<float>(fade);
            else if (l < fade)
                v *= static_cast<float>(l) / static_cast<float>(fade);
        }
        x[static_cast<std::size_t>(l)] = v;
    }
    const float peak = computePeak(x.data(), n);
    if (peak > 0.0f) scaleBuffer(x.data(), n, 0.85f / peak);
    return x;
}

SpectralBalance measureSpectralBalance(const float* samples, int count, int sampleRate) {
    SpectralBalance balance;
    const int size = std::min(count, 4096);
    if (size < 2 || samples == nullptr) return balance;
    int order = 0;
    // Rounds down to a power of two, as the FFT needs: 3000 samples give order 11 and n = 2048.
    for (int m = size; m > 1; m /= 2) ++order;
    const int n = 1 << order;
    juce::dsp::FFT fft(order);
    // The transform works in place and writes n complex values as re, im pairs, hence twice the
    // room.
    std::vector<float> work(2 * static_cast<std::size_t>(n), 0.0f);
    const int start = std::max((count - n) / 2, 0);
    constexpr float kTwoPi = 6.2831855f;
    for (int i = 0; i < n; ++i)
        work[static_cast<std::size_t>(i)] =
            samples[start + i] * 0.5f * (1.0f - std::cos(kTwoPi * static_cast<float>(i) / static_cast<float>(n)));
    fft.performRealOnlyForwardTransform(work.data(), false);

    double low = 0.0, mid = 0.0, high = 0.0;
    const float binWidth = static_cast<float>(sampleRate) / static_cast<float>(n);
    // Bin 0 is left out so that a constant offset does not count as low-band power.
    for (int b = 1; b <= n / 2; ++b) {
        const float f = static_cast<float>(b) * binWidth;
        const double re = work[2 * static_cast<std::size_t>(b)];
        const double im = work[2 * static_cast<std::size_t>(b) + 1];
        const double power = re * re + im * im;
        if (f < 500.0f)
            low += power;
        else if (f < 2000.0f)
            mid += power;
        else
            high += power;
    }
    const double total = low + mid + high;
    if (total > 0.0) {
        balance.low = static_cast<float>(low / total);
        balance.mid = static_cast<float>(mid / total);
        balance.high = static_cast<float>(high / total);
    }
    return balance;
}

float blockRmsVariance(const float* samples, int count, int blockLength) {
    if (blockLength <= 0 || samples == nullptr) return 0.0f;
    const int blocks = count / blockLength;
    if (blocks < 2) return 0.0f;
    std::vector<float> levels(static_cast<std::size_t>(blocks));
    for (int j = 0; j < blocks; ++j) {
        double sum = 0.0;
        const float* block = samples + static_cast<std::size_t>(j) * blockLength;
        for (int i = 0; i < blockLength; ++i) sum += static_cast<double>(block[i]) * block[i];
        // Samples after the last whole block are not measured.
        levels[static_cast<std::size_t>(j)] = static_cast<float>(std::sqrt(sum / blockLength));
    }
    float mean = 0.0f;
    for (const float r : levels) mean += r;
    mean /= static_cast<float>(blocks);
    float variance = 0.0f;
    for (const float r : levels) variance += (r - mean) * (r - mean);
    // Written as a negation so that a NaN mean also returns 0.
    if (!(mean > 1e-8f)) return 0.0f;
    // Levels 0.1 and 0.3 have mean 0.2 and squared deviations summing to 0.02, so the result is
    // 0.02 / (0.04 * 2) = 0.25.
    return variance / (mean * mean * static_cast<float>(blocks));
}

namespace {

float normalisedCorrelation(const float* a, const float* b, int count, bool reverseA) {
    if (count <= 0 || a == nullptr || b == nullptr) return 0.0f;
    double cross = 0.0, energyA = 0.0, energyB = 0.0;
    for (int i = 0; i < count; ++i) {
        const double x = reverseA ? a[count - 1 - i] : a[i];
        const double y = b[i];
        cross += x * y;
        energyA += x * x;
        energyB += y * y;
    }
    // Dividing by this keeps the result within -1..1 up to rounding; the limit below avoids
    // dividing by zero on silence.
    const double norm = std::sqrt(energyA * energyB);
    return norm <= 1e-12 ? 0.0f : static_cast<float>(cross / norm);
}

}  // namespace

float correlateSignals(const float* a, const float* b, int count) {
    return normalisedCorrelation(a, b, count, false);
}

float correlateReversed(const float* a, const float* b, int count) {
    return normalisedCorrelation(a, b, count, true);
}

}  // namespace nimbral
