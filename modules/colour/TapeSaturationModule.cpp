// Tape machine imitation: two-band saturation at twice the rate, speed high cut, warmth, wow/flutter, hiss.
#include "modules/colour/TapeSaturationModule.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/IirSections.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/PolarNormal.h"

namespace nimbral {
namespace {

// Two sections with Q 0.5412 and 1.3066 form a fourth-order Butterworth
// low-pass at 0.45 x the base rate, designed for the doubled rate.
struct AntiImaging {
    fx::Biquad first;
    fx::Biquad second;
    AntiImaging(double baseRate)
        : first(fx::lowPassCoefficients(2.0 * baseRate, static_cast<float>(0.45 * baseRate), 0.5412f)),
          second(fx::lowPassCoefficients(2.0 * baseRate, static_cast<float>(0.45 * baseRate), 1.3066f)) {}
    float process(float x) { return second.processSample(first.processSample(x)); }
};

std::vector<float> upsampleTwice(const float* x, std::size_t n, double baseRate, const CancelCheck& cancel) {
    std::vector<float> up(2 * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        cancel.pollAt(static_cast<std::int64_t>(i));
        up[2 * i] = 2.0f * x[i];
    }
    AntiImaging filter(baseRate);
    for (std::size_t i = 0; i < up.size(); ++i) {
        cancel.pollAt(static_cast<std::int64_t>(i));
        up[i] = filter.process(up[i]);
    }
    return up;
}

float uniformSigned(std::mt19937& rng) {
    return static_cast<float>(rng() >> 8) / 16777216.0f * 2.0f - 1.0f;
}

void applyWowAndFlutter(std::vector<float>& y, int sampleRate, float wowDepth, float flutterDepth,
                        std::mt19937& rng, const CancelCheck& cancel) {
    const std::size_t n = y.size();
    const float wowRate = 0.5f + 1.5f * (static_cast<float>(rng() >> 8) / 16777216.0f);
    const float flutterRate = 4.0f + 8.0f * (static_cast<float>(rng() >> 8) / 16777216.0f);
    const double wowStep = wowRate * 6.2831854820251465 * (1.0 / sampleRate);
    const double flutterStep = flutterRate * 6.2831854820251465 * (1.0 / sampleRate);

    fx::PolarNormal normal;
    std::vector<double> positions(n);
    double wowPhase = 0.0, flutterPhase = 0.0, pos = 0.0;
    float drift = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        cancel.pollAt(static_cast<std::int64_t>(i));
        drift = 0.999f * drift + 0.04995f * wowDepth * normal.next(rng);
        const float speed = wowDepth * static_cast<float>(std::sin(wowPhase)) + drift +
                            (flutterDepth * static_cast<float>(std::sin(flutterPhase)) + 1.0f);
        wowPhase += wowStep;
        flutterPhase += flutterStep;
        pos += static_cast<double>(speed) / sampleRate;
        positions[i] = pos;
    }
    if (positions[n - 1] > 0.0) {
        const double toEnd = static_cast<double>(n - 1) / positions[n - 1];
        for (double& p : positions) p *= toEnd;
    }

    const std::vector<float> source = y;
    const std::int64_t last = static_cast<std::int64_t>(n) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        cancel.pollAt(static_cast<std::int64_t>(i));
        // The map is increasing and ends on the last sample; the clamp only
        // keeps a map that ran backwards inside the channel.
        const double p = std::clamp(positions[i], 0.0, static_cast<double>(last));
        const std::int64_t k = static_cast<std::int64_t>(p);
        const float d = static_cast<float>(p - static_cast<double>(k));
        const float p0 = source[static_cast<std::size_t>(std::max<std::int64_t>(k - 1, 0))];
        const float p1 = source[static_cast<std::size_t>(k)];
        const float p2 = source[static_cast<std::size_t>(std::min(k + 1, last))];
        const float p3 = source[static_cast<std::size_t>(std::min(k + 2, last))];
        y[i] = p1 + 0.5f * ((p2 - p0) * d + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * d * d +
                            (3.0f * p1 - p0 - 3.0f * p2 + p3) * d * d * d);
    }
}

void addHiss(std::vector<float>& y, int sampleRate, float amount, std::mt19937& rng, const CancelCheck& cancel) {
    std::array<float, 12> rows{};
    float sum = 0.0f;
    for (float& row : rows) {
        row = uniformSigned(rng);
        sum += row;
    }
    std::uint32_t counter = 0;
    fx::Biquad highPass = fx::highPassSection(sampleRate, 800.0f);
    // A fixed 14 kHz cut lies past Nyquist for rates of 28 kHz and below.
    fx::Biquad lowPass = fx::lowPassSection(sampleRate, std::min(14000.0f, 0.45f * static_cast<float>(sampleRate)));
    for (float& v : y) {
        cancel.pollAt(counter);
        const int r = counter == 0 ? 11 : std::min(11, std::countr_zero(counter));
        sum -= rows[static_cast<std::size_t>(r)];
        rows[static_cast<std::size_t>(r)] = uniformSigned(rng);
        sum += rows[static_cast<std::size_t>(r)];
        ++counter;
        const float pink = (sum + uniformSigned(rng)) / 13.0f;
        v += lowPass.processSample(highPass.processSample(pink)) * amount;
    }
}

}  // namespace

SampleBuffer TapeSaturationModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                           std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0 || input == nullptr || sampleRate <= 0) return emptyResult(sampleRate);

    const float rawDrive = resolveParam("drive", context, 0.2f, 0.7f, rng);
    const float rawWarmth = resolveParam("warmth", context, 0.3f, 0.7f, rng);
    const int tapeSpeed = resolveIntParam("tape_speed", context, 0.0f, 2.0f, rng);
    const float rawWow = resolveParam("wow_depth", context, 0.0f, 0.002f, rng);
    const float rawFlutter = resolveParam("flutter_depth", context, 0.0f, 0.0007f, rng);
    const float rawHiss = resolveParam("hiss_amount", context, 0.0f, 0.02f, rng);
    const float rawWet = resolveParam("wet", context, 0.6f, 0.95f, rng);

    // A drive of -10 divides by zero and huge ones overflow the saturator;
    // speed variations past a few percent can run the tape backwards; the
    // levels and the mix are bounded shares.
    const float drive = limitTo(rawDrive, 0.0f, 5.0f);
    const float warmth = limitTo(rawWarmth, -1.0f, 10.0f);
    const float wowDepth = limitTo(rawWow, 0.0f, 0.05f);
    const float flutterDepth = limitTo(rawFlutter, 0.0f, 0.05f);
    const float hissAmount = limitTo(rawHiss, 0.0f, 1.0f);
    const float wet = limitTo(rawWet, 0.0f, 1.0f);
    reportProgress(progress, 0.1f, "Tape: saturation");

    const std::size_t n = static_cast<std::size_t>(count);
    const float sr = static_cast<float>(sampleRate);
    const float G = 1.0f + 4.0f * drive;
    const float A = 0.1f * drive;
    const float N = 1.0f / (1.0f + A);
    const float L = 1.0f + (4.0f * drive) * 0.35f;
    const float M = N * G / L;

    std::vector<float> y(n);
    {
        std::vector<float> low(input, input + count);
        fx::Biquad split = fx::lowPassSection(sampleRate, 500.0f);
        fx::runSection(split, low.data(), n, context.cancel);
        std::vector<float> x2 = upsampleTwice(input, n, sampleRate, context.cancel);
        const std::vector<float> l2 = upsampleTwice(low.data(), n, sampleRate, context.cancel);
        for (std::size_t k = 0; k < x2.size(); ++k) {
            context.cancel.pollAt(static_cast<std::int64_t>(k));
            const float lo = l2[k];
            const float hi = (x2[k] - lo) * G;
            x2[k] = std::tanh(hi * (1.0f + A * hi)) * N + std::tanh(lo * L) * M;
        }
        AntiImaging down(sampleRate);
        for (std::size_t k = 0; k < x2.size(); ++k) {
            context.cancel.pollAt(static_cast<std::int64_t>(k));
            x2[k] = down.process(x2[k]);
        }
        for (std::size_t j = 0; j < n; ++j) y[j] = x2[2 * j];
    }

    const float R = 1.0f - 125.66371f / sr;
    float previousIn = 0.0f, previousOut = 0.0f;
    for (float& v : y) {
        const float in = v;
        v = in - previousIn + R * previousOut;
        previousIn = in;
        previousOut = v;
    }

    const float speedCut = std::clamp(15000.0f - 4000.0f * static_cast<float>(tapeSpeed), 20.0f, 0.45f * sr);
    fx::Biquad highCut = fx::lowPassSection(sampleRate, speedCut);
    fx::runSection(highCut, y.data(), n, context.cancel);

    if (warmth > 0.1f) {
        fx::Biquad warmthFilter = fx::lowPassSection(sampleRate, 250.0f);
        const float amount = warmth * 0.3f;
        for (std::size_t k = 0; k < n; ++k) {
            context.cancel.pollAt(static_cast<std::int64_t>(k));
            y[k] += warmthFilter.processSample(y[k]) * amount;
        }
    }

    reportProgress(progress, 0.5f, "Tape: wow/flutter");
    if (wowDepth > 0.0001f || flutterDepth > 0.0001f) applyWowAndFlutter(y, sampleRate, wowDepth, flutterDepth, rng, context.cancel);
    if (hissAmount > 0.001f) addHiss(y, sampleRate, hissAmount, rng, context.cancel);

    reportProgress(progress, 0.9f, "Tape: mixing");
    SampleBuffer out = newResult(count, sampleRate);
    const float dry = 1.0f - wet;
    for (std::size_t i = 0; i < n; ++i) out.data[i] = input[i] * dry + y[i] * wet;

    reportProgress(progress, 1.0f, "Tape: complete");
    return guardedResult(out, 0.98f, 0.95f);
}

}  // namespace nimbral
