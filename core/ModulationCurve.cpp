// Modulation curves; smooth noise is polar-method normals through a running moving average.
#include "ModulationCurve.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace nimbral {
namespace {

constexpr float kTwoPi = 6.2831855f;

float polarComponent(std::mt19937& rng) {
    return static_cast<float>(rng() >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

void fillStandardNormals(std::vector<float>& out, std::uint32_t seed, const CancelCheck& cancel) {
    std::mt19937 rng(seed == 0 ? 42u : seed);
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; i += 2) {
        cancel.pollAt(static_cast<std::int64_t>(i));
        float u, v, s;
        do {
            u = polarComponent(rng);
            v = polarComponent(rng);
            s = u * u + v * v;
        } while (s >= 1.0f || u == 0.0f || v == 0.0f);
        const float f = std::sqrt(-2.0f * std::log(s) / s);
        out[i] = f * u;
        if (i + 1 < n) out[i + 1] = f * v;
    }
}

void smoothAndNormalise(std::vector<float>& curve, int sampleRate, float rateHz, const CancelCheck& cancel) {
    const int count = static_cast<int>(curve.size());
    int w = 1;
    if (rateHz > 0.0f) {
        const float raw = 0.25f / rateHz * static_cast<float>(sampleRate);
        w = raw >= 2147483647.0f ? 2147483647 : static_cast<int>(raw);
    }
    w = std::min({std::max(w, 1), std::max(sampleRate / 2, 1), count});
    w = std::max(w, 1);
    if (w > 1) {
        std::vector<float> smoothed(curve.size());
        double running = 0.0;
        for (int i = 0; i < w; ++i) running += curve[static_cast<std::size_t>(i)];
        const float inv = 1.0f / static_cast<float>(w);
        for (int i = 0; i < count; ++i) {
            cancel.pollAt(i);
            smoothed[static_cast<std::size_t>(i)] = inv * static_cast<float>(running);
            if (i + w < count) running += curve[static_cast<std::size_t>(i + w)];
            running -= curve[static_cast<std::size_t>(i)];
        }
        curve.swap(smoothed);
    }
    const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
    const float low = *lo;
    const float range = *hi - low;
    if (range > 1e-8f) {
        for (float& v : curve) v = (v - low) / range;
    }
}

}  // namespace

void fillSineCurve(float* out, int from, int count, int sampleRate, float rateHz, float phase) {
    if (sampleRate == 0) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    if (!std::isfinite(rateHz)) rateHz = 0.0f;
    if (!std::isfinite(phase)) phase = 0.0f;
    const float invRate = 1.0f / static_cast<float>(sampleRate);
    const float omega = rateHz * kTwoPi;
    const float offset = phase * kTwoPi;
    for (int k = 0; k < count; ++k)
        out[k] = 0.5f + 0.5f * std::sin(static_cast<float>(from + k) * invRate * omega + offset);
}

std::vector<float> generateModulationCurve(int sampleCount, int sampleRate, float rateHz, int shape, float phase,
                                           std::uint32_t seed, const CancelCheck& cancel) {
    std::vector<float> curve(static_cast<std::size_t>(std::max(sampleCount, 0)), 0.0f);
    if (curve.empty() || sampleRate == 0) return curve;
    if (!std::isfinite(rateHz)) rateHz = 0.0f;
    if (!std::isfinite(phase)) phase = 0.0f;
    const float invRate = 1.0f / static_cast<float>(sampleRate);
    switch (shape) {
        case 0: {
            constexpr int kBlock = static_cast<int>(CancelCheck::kPollInterval);
            for (int from = 0; from < sampleCount; from += kBlock) {
                cancel.poll();
                fillSineCurve(curve.data() + from, from, std::min(kBlock, sampleCount - from), sampleRate, rateHz,
                              phase);
            }
            break;
        }
        case 1:
            for (int i = 0; i < sampleCount; ++i) {
                cancel.pollAt(i);
                float p = std::fmod(static_cast<float>(i) * invRate * rateHz + phase, 1.0f);
                if (p < 0.0f) p += 1.0f;
                curve[static_cast<std::size_t>(i)] = std::fabs(2.0f * p - 1.0f);
            }
            break;
        case 2:
            fillStandardNormals(curve, seed, cancel);
            smoothAndNormalise(curve, sampleRate, rateHz, cancel);
            break;
        case 3: {
            long long period = sampleCount;
            if (rateHz > 0.0f) {
                const float raw = static_cast<float>(sampleRate) / rateHz;
                period = raw >= 2147483647.0f ? 2147483647LL : static_cast<long long>(raw);
            }
            period = std::max(period, 1LL);
            const float invPeriod = 1.0f / static_cast<float>(period);
            for (int i = 0; i < sampleCount; ++i) {
                cancel.pollAt(i);
                curve[static_cast<std::size_t>(i)] =
                    std::exp(static_cast<float>(i % period) * invPeriod * -4.0f);
            }
            break;
        }
        default:
            break;
    }
    return curve;
}

}  // namespace nimbral
