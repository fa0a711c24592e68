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

// The two-band saturation at twice the rate and the filters after it (DC block, speed high
// cut, warmth), run a block at a time in order: the saturated signal never needs to exist whole.
class SaturationStream {
public:
    SaturationStream(const float* input, std::size_t n, int sampleRate, float drive, float warmth, int tapeSpeed)
        : input_(input),
          n_(n),
          split_(fx::lowPassSection(sampleRate, 500.0f)),
          upFull_(sampleRate),
          upLow_(sampleRate),
          down_(sampleRate),
          G_(1.0f + 4.0f * drive),
          A_(0.1f * drive),
          N_(1.0f / (1.0f + A_)),
          L_(1.0f + (4.0f * drive) * 0.35f),
          M_(N_ * G_ / L_),
          R_(1.0f - 125.66371f / static_cast<float>(sampleRate)),
          highCut_(fx::lowPassSection(
              sampleRate, std::clamp(15000.0f - 4000.0f * static_cast<float>(tapeSpeed), 20.0f,
                                     0.45f * static_cast<float>(sampleRate)))),
          warmthFilter_(fx::lowPassSection(sampleRate, 250.0f)),
          warm_(warmth > 0.1f),
          warmthAmount_(warmth * 0.3f) {}

    std::size_t produced() const { return next_; }

    // Writes the next count samples (no more than are left).
    void next(float* out, std::size_t count, const CancelCheck& cancel) {
        for (std::size_t j = 0; j < count; ++j) {
            cancel.pollAt(static_cast<std::int64_t>(next_ + j));
            const float x = input_[next_ + j];
            const float low = split_.processSample(x);
            // The doubled rate: each input sample, then a zero, through the anti-imaging filters.
            const float even = saturate(upFull_.process(2.0f * x), upLow_.process(2.0f * low));
            const float odd = saturate(upFull_.process(0.0f), upLow_.process(0.0f));
            const float in = down_.process(even);
            down_.process(odd);
            float v = in - previousIn_ + R_ * previousOut_;
            previousIn_ = in;
            previousOut_ = v;
            v = highCut_.processSample(v);
            if (warm_) v += warmthFilter_.processSample(v) * warmthAmount_;
            out[j] = v;
        }
        next_ += count;
    }

private:
    float saturate(float full, float lo) const {
        const float hi = (full - lo) * G_;
        return std::tanh(hi * (1.0f + A_ * hi)) * N_ + std::tanh(lo * L_) * M_;
    }

    const float* input_;
    std::size_t n_;
    std::size_t next_ = 0;
    fx::Biquad split_;
    AntiImaging upFull_, upLow_, down_;
    float G_, A_, N_, L_, M_, R_;
    float previousIn_ = 0.0f, previousOut_ = 0.0f;
    fx::Biquad highCut_;
    fx::Biquad warmthFilter_;
    bool warm_;
    float warmthAmount_;
};

constexpr std::size_t kStreamBlock = 4096;

// The saturated signal at positions that only move forward keeps a few samples of it at a
// time; when the positions may run backwards, the whole signal is made first.
class SaturatedReader {
public:
    SaturatedReader(SaturationStream& stream, std::size_t n, bool forwardOnly, const CancelCheck& cancel)
        : stream_(stream), n_(n), forwardOnly_(forwardOnly), cancel_(cancel) {
        if (!forwardOnly_) {
            window_.resize(n_);
            stream_.next(window_.data(), n_, cancel_);
        }
    }

    // Makes samples first .. last (first never below an earlier call's first when forward only)
    // readable through at().
    void hold(std::size_t first, std::size_t last) {
        if (!forwardOnly_) return;
        while (stream_.produced() <= last) {
            const std::size_t keep = stream_.produced() - std::min(first, stream_.produced());
            std::copy(window_.end() - static_cast<std::ptrdiff_t>(keep), window_.end(), window_.begin());
            window_.resize(keep);
            start_ = stream_.produced() - keep;
            const std::size_t more = std::min(kStreamBlock, n_ - stream_.produced());
            window_.resize(keep + more);
            stream_.next(window_.data() + keep, more, cancel_);
        }
    }

    float at(std::size_t index) const { return window_[index - start_]; }

private:
    SaturationStream& stream_;
    std::size_t n_;
    bool forwardOnly_;
    const CancelCheck& cancel_;
    std::vector<float> window_;
    std::size_t start_ = 0;
};

float uniformSigned(std::mt19937& rng) {
    return static_cast<float>(rng() >> 8) / 16777216.0f * 2.0f - 1.0f;
}

// Reads the saturated signal through a slowly wavering tape speed into y. The speeds are drawn in
// a first walk (kept in y, which each is read from just before it is overwritten) so that the
// read positions can be scaled to end on the last sample.
void applyWowAndFlutter(SaturationStream& stream, float* y, std::size_t n, int sampleRate, float wowDepth,
                        float flutterDepth, std::mt19937& rng, const CancelCheck& cancel) {
    const float wowRate = 0.5f + 1.5f * (static_cast<float>(rng() >> 8) / 16777216.0f);
    const float flutterRate = 4.0f + 8.0f * (static_cast<float>(rng() >> 8) / 16777216.0f);
    const double wowStep = wowRate * 6.2831854820251465 * (1.0 / sampleRate);
    const double flutterStep = flutterRate * 6.2831854820251465 * (1.0 / sampleRate);

    fx::PolarNormal normal;
    double wowPhase = 0.0, flutterPhase = 0.0, pos = 0.0;
    float drift = 0.0f;
    bool forward = true;
    for (std::size_t i = 0; i < n; ++i) {
        cancel.pollAt(static_cast<std::int64_t>(i));
        drift = 0.999f * drift + 0.04995f * wowDepth * normal.next(rng);
        const float speed = wowDepth * static_cast<float>(std::sin(wowPhase)) + drift +
                            (flutterDepth * static_cast<float>(std::sin(flutterPhase)) + 1.0f);
        wowPhase += wowStep;
        flutterPhase += flutterStep;
        pos += static_cast<double>(speed) / sampleRate;
        y[i] = speed;
        forward = forward && speed > 0.0f;
    }
    const bool scaled = pos > 0.0;
    const double toEnd = scaled ? static_cast<double>(n - 1) / pos : 1.0;

    SaturatedReader source(stream, n, forward, cancel);
    const std::int64_t last = static_cast<std::int64_t>(n) - 1;
    pos = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        cancel.pollAt(static_cast<std::int64_t>(i));
        pos += static_cast<double>(y[i]) / sampleRate;
        // The map is increasing and ends on the last sample; the clamp only
        // keeps a map that ran backwards inside the channel.
        const double p = std::clamp(scaled ? pos * toEnd : pos, 0.0, static_cast<double>(last));
        const std::int64_t k = static_cast<std::int64_t>(p);
        const float d = static_cast<float>(p - static_cast<double>(k));
        const std::size_t k0 = static_cast<std::size_t>(std::max<std::int64_t>(k - 1, 0));
        const std::size_t k3 = static_cast<std::size_t>(std::min(k + 2, last));
        source.hold(k0, k3);
        const float p0 = source.at(k0);
        const float p1 = source.at(static_cast<std::size_t>(k));
        const float p2 = source.at(static_cast<std::size_t>(std::min(k + 1, last)));
        const float p3 = source.at(k3);
        y[i] = p1 + 0.5f * ((p2 - p0) * d + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * d * d +
                            (3.0f * p1 - p0 - 3.0f * p2 + p3) * d * d * d);
    }
}

void addHiss(float* y, std::size_t n, int sampleRate, float amount, std::mt19937& rng, const CancelCheck& cancel) {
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
    for (std::size_t i = 0; i < n; ++i) {
        float& v = y[i];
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
    SaturationStream stream(input, n, sampleRate, drive, warmth, tapeSpeed);
    // The tape's signal is built in the result, which then becomes the blend in place.
    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;

    reportProgress(progress, 0.5f, "Tape: wow/flutter");
    if (wowDepth > 0.0001f || flutterDepth > 0.0001f) {
        applyWowAndFlutter(stream, y, n, sampleRate, wowDepth, flutterDepth, rng, context.cancel);
    } else {
        for (std::size_t from = 0; from < n; from += kStreamBlock)
            stream.next(y + from, std::min(kStreamBlock, n - from), context.cancel);
    }
    if (hissAmount > 0.001f) addHiss(y, n, sampleRate, hissAmount, rng, context.cancel);

    reportProgress(progress, 0.9f, "Tape: mixing");
    const float dry = 1.0f - wet;
    for (std::size_t i = 0; i < n; ++i) y[i] = input[i] * dry + y[i] * wet;

    reportProgress(progress, 1.0f, "Tape: complete");
    return guardedResult(out.release(), 0.98f, 0.95f);
}

}  // namespace nimbral
