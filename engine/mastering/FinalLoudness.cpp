// Final loudness correction. The linked gain that reaches the target is found by
// measuring the limited, faded result without writing it; the limiter compresses, so
// loudness grows at most as fast as the gain and each retry approaches the target from
// below. The limiter may take at most 6 dB off the loudest peak: that caps the gain.
#include "engine/mastering/FinalLoudness.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ChainConditioning.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"
#include "engine/core/BufferOps.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/MasterFade.h"
#include "engine/mastering/TruePeakLimiter.h"

namespace nimbral {
namespace {

constexpr double kTolerance = 0.2;        // LU either side of the target left alone
constexpr double kSettled = 0.02;         // LU below the target that ends the search
constexpr double kMaxReductionDb = 6.0;   // deepest the limiter may cut the loudest peak
constexpr double kQuietestLufs = -70.0;   // below this nothing is measured (the absolute gate)
// The limiter aims a hair under the ceiling: the meter's interpolator and the gain's own
// movement across its taps can add a few thousandths of a dB.
constexpr double kLimiterMarginDb = 0.02;
constexpr int kMaxRounds = 8;
constexpr int kBlock = 4096;

double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

std::vector<float*> outputChannels(RenderEngine& engine) {
    std::vector<float*> channels;
    for (int c = 0; c < engine.outputBuffer.channelCount; ++c)
        if (float* ch = engine.outputBuffer.channel(c)) channels.push_back(ch);
    return channels;
}

// The louder channel's integrated loudness and the highest true peak of the output as it
// will leave the master chain: after per-sample gains (nextGains fills them block by block
// in sample order) and the fade.
struct Heard {
    double loudness = -HUGE_VAL;
    double truePeak = 0.0;  // linear; 0 when not asked for
};

template <typename NextGains>
Heard measureAsHeard(const std::vector<float*>& channels, int n, int rate, const MasterFadeLengths& fade,
                     bool withTruePeak, NextGains&& nextGains) {
    std::vector<ChannelLoudnessMeter> meters;
    for (std::size_t c = 0; c < channels.size(); ++c) meters.emplace_back(rate, withTruePeak);
    std::vector<float> gains(kBlock), block(kBlock);
    for (int base = 0; base < n; base += kBlock) {
        const int len = std::min(kBlock, n - base);
        nextGains(gains.data(), len);
        for (int i = 0; i < len; ++i) gains[static_cast<std::size_t>(i)] *= masterFadeWeight(fade, n, base + i);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const float* x = channels[c] + base;
            for (int i = 0; i < len; ++i) block[static_cast<std::size_t>(i)] = x[i] * gains[static_cast<std::size_t>(i)];
            meters[c].add(block.data(), static_cast<std::size_t>(len));
        }
    }
    Heard heard;
    for (const auto& meter : meters) {
        heard.loudness = std::max(heard.loudness, meter.integratedLufs());
        heard.truePeak = std::max(heard.truePeak, meter.truePeak());
    }
    return heard;
}

void unity(float* gains, int count) {
    std::fill(gains, gains + count, 1.0f);
}

}  // namespace

void correctFinalLoudness(RenderEngine& engine, const MasterFadeLengths& fade) {
    const int n = engine.outputBuffer.sampleCount;
    const int rate = engine.sampleRate;
    const std::vector<float*> channels = outputChannels(engine);
    if (n < 4 || channels.empty() || rate < 1) return;
    const double ceiling = kCeilingGain;
    const Heard before = measureAsHeard(channels, n, rate, fade, true, unity);
    if (!(before.loudness >= kQuietestLufs)) return;
    if (std::fabs(before.loudness - kFinalLoudnessTarget) <= kTolerance && before.truePeak <= ceiling) {
        engineLog("[Nimbral:Stereo] Final loudness: %.2f LUFS, %.2f dBTP — ceiling only\n", before.loudness,
                  toDecibels(before.truePeak));
        return;
    }

    const TruePeakLimiter limiter({channels.begin(), channels.end()}, n, rate);
    const auto limit = static_cast<float>(ceiling * dbToGain(-kLimiterMarginDb));
    const double wanted = dbToGain(kFinalLoudnessTarget - before.loudness);
    const double maxGain =
        limiter.highestPeak() > 0.0f ? dbToGain(kMaxReductionDb) * limit / limiter.highestPeak() : wanted;
    double gain = std::min(wanted, maxGain);
    for (int round = 0; round < kMaxRounds; ++round) {
        TruePeakLimiter::GainCurve curve(limiter, static_cast<float>(gain), limit);
        const double reached = measureAsHeard(channels, n, rate, fade, false,
                                              [&](float* g, int count) { curve.next(g, count); })
                                   .loudness;
        if (kFinalLoudnessTarget - reached < kSettled || gain >= maxGain) break;
        gain = std::min(gain * dbToGain(kFinalLoudnessTarget - reached), maxGain);
    }

    TruePeakLimiter::GainCurve curve(limiter, static_cast<float>(gain), limit);
    std::vector<float> gains(kBlock);
    for (int base = 0; base < n; base += kBlock) {
        const int len = std::min(kBlock, n - base);
        curve.next(gains.data(), len);
        for (float* x : channels)
            for (int i = 0; i < len; ++i) x[base + i] *= gains[static_cast<std::size_t>(i)];
    }
    Heard after = measureAsHeard(channels, n, rate, fade, true, unity);
    // The limiter's interpolator and the meter's differ slightly; the meter has the last word.
    if (after.truePeak > ceiling) {
        const auto f = static_cast<float>(ceiling / after.truePeak);
        for (float* x : channels) scaleBuffer(x, n, f);
        engineLog("[Nimbral:Stereo] True peak after limiting %.2f dBTP → scaled by %.4f\n", toDecibels(after.truePeak),
                  f);
        after.loudness += toDecibels(f);
        after.truePeak = ceiling;
    }
    engineLog("[Nimbral:Stereo] Final loudness: %.2f LUFS → %.2f LUFS, %.2f dBTP (gain %+.2f dB, true-peak limiter "
              "max GR %.2f dB)\n",
              before.loudness, after.loudness, toDecibels(after.truePeak), toDecibels(gain),
              curve.deepestReductionDb());
    if (kFinalLoudnessTarget - after.loudness > kTolerance)
        engineLog("[Nimbral:Stereo] Final loudness: %.0f LUFS out of reach within %.0f dB of limiting\n",
                  kFinalLoudnessTarget, kMaxReductionDb);
}

}  // namespace nimbral
