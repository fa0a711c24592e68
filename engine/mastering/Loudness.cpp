// Level stages of the master chain; both channels always get the same gain at the same sample.
#include "engine/mastering/Loudness.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/BufferOps.h"
#include "core/WorkerPool.h"
#include "engine/ChainConditioning.h"
#include "engine/EngineLog.h"
#include "engine/FilterLimits.h"
#include "modules/shared/JuceBiquad.h"
#include "engine/RenderEngineState.h"
#include "engine/RenderLength.h"
#include "engine/mastering/SoftPeakLimiter.h"

namespace nimbral {
namespace {

// Loudness here is 10 * log10(mean square) - 0.691, so the gate is 10^((-70 + 0.691) / 10). Change
// the offset in one place and this constant and the relative gate below must follow.
constexpr double kAbsoluteGate = 1.1724653045822981e-7;  // -70 LUFS as mean square

// Null channels are skipped, so a position in this list need not be the channel's number in the
// buffer. The pointers are the engine's own samples: scaling through them changes the output in
// place.
std::vector<float*> outputChannels(RenderEngine& engine) {
    std::vector<float*> channels;
    for (int c = 0; c < engine.outputBuffer.channelCount; ++c)
        if (float* ch = engine.outputBuffer.channel(c)) channels.push_back(ch);
    return channels;
}

// Stretches of the channels that the linked peak hands to the cores.
constexpr int kStretch = 1 << 20;

// Rounds up, and gives 0 for an empty buffer: 2,500,000 samples make 3 stretches, the last of
// 402,848 samples.
int stretchesOf(int n) {
    return (std::max(n, 0) + kStretch - 1) / kStretch;
}

// The loudest sample of any channel, in stretches on every core (a maximum in any order).
float linkedPeak(const std::vector<float*>& channels, int n) {
    std::vector<float> peaks(static_cast<std::size_t>(stretchesOf(n)), 0.0f);
    // Each stretch writes only its own slot, so the cores need no lock; the slots are compared
    // once all are done.
    parallelFor(stretchesOf(n), [&](int k) {
        const long long from = static_cast<long long>(k) * kStretch;
        peaks[static_cast<std::size_t>(k)] = computePeakAcross(channels, from, static_cast<int>(std::min<long long>(kStretch, n - from)));
    });
    float peak = 0.0f;
    for (const float p : peaks) peak = std::max(peak, p);
    return peak;
}

// Integrated loudness of 400 ms blocks' mean squares: absolute gate, then relative gate.
float gatedLoudness(const std::vector<double>& z) {
    double gatedSum = 0.0;
    int gated = 0;
    for (double v : z)
        if (v >= kAbsoluteGate) { gatedSum += v; ++gated; }
    // -100 stands for "nothing passed the gate", the same figure the measuring functions give for
    // unusable input.
    if (gated == 0) return -100.0f;
    const double lg = 10.0 * std::log10(std::max(gatedSum / gated, 1e-30)) - 0.691;
    // Turns the gated mean less 10 LU back into a mean square, so blocks compare without a
    // logarithm each. The offsets cancel and this is a tenth of the gated mean: 0.01 gives a gate
    // of 0.001.
    const double zr = std::pow(10.0, (lg - 10.0) * 0.1 + 0.0691);
    double relSum = 0.0;
    int rel = 0;
    for (double v : z)
        if (v >= kAbsoluteGate && v >= zr) { relSum += v; ++rel; }
    // The loudest gated block is at least the mean, so it also passes a gate at a tenth of it;
    // this only keeps the division below from a zero count.
    if (rel == 0) return static_cast<float>(lg);
    return static_cast<float>(10.0 * std::log10(std::max(relSum / rel, 1e-30)) - 0.691);
}

void scaleAll(const std::vector<float*>& channels, int n, float gain) {
    for (float* ch : channels) scaleBufferOnEveryCore(ch, n, gain);
}

}  // namespace

// Designs the two weighting filters and lays out the grid of 400 ms blocks, one starting every 100
// ms. It also decides whether a block is a whole number of hops, on which the caller's choice
// between summing hops and keeping the weighted signal rests.
LoudnessHops::LoudnessHops(int count, int sampleRate) {
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    if (count < 1 || sampleRate < 1) return;
    // The shelf's gain is a linear factor: 1.5848932 is +4 dB.
    shelf_ = JuceBiquad(
        Coefficients::makeHighShelf(sampleRate, limitFilterFrequency(1681.0f, sampleRate), 0.707f, 1.5848932f));
    highPass_ = JuceBiquad(Coefficients::makeHighPass(sampleRate, 38.0f, 0.5f));
    block_ = static_cast<int>(static_cast<double>(sampleRate) * 0.4);
    hop_ = static_cast<int>(static_cast<double>(sampleRate) * 0.1);
    const bool blocked = count >= block_ && block_ >= 1 && hop_ >= 1;
    // Only whole blocks count, so a tail shorter than a hop is left out. One second at 48 kHz has
    // blocks of 19200 and hops of 4800: (48000 - 19200) / 4800 + 1 = 7.
    blocks_ = blocked ? (count - block_) / hop_ + 1 : 0;
    // Blocks overlap by three quarters: sum each hop once, then add the hops of a block.
    hopsPerBlock_ = blocked ? block_ / hop_ : 0;
    // Both lengths are truncated to whole samples, so they need not divide. At 44100 Hz, 4 * 4410
    // = 17640 fits; at 11025 Hz, 4 * 1102 = 4408 misses the block's 4410, and hop sums would leave
    // two samples out of each block.
    streams_ = blocked && hopsPerBlock_ * hop_ == block_;
    // The last block starts at hop blocks_ - 1 and needs hopsPerBlock_ hops from there: 7 blocks
    // of 4 hops take 10 sums.
    if (streams_) hopSums_.resize(static_cast<std::size_t>(blocks_ - 1 + hopsPerBlock_));
}

// Valid only when streams() holds and all samples have been added: otherwise hopSums_ is unsized
// or incomplete. Neighbouring blocks share all but one of their hops, so nothing is squared twice.
float LoudnessHops::lufs() const {
    std::vector<double> z(static_cast<std::size_t>(blocks_));
    for (int k = 0; k < blocks_; ++k) {
        double sum = 0.0;
        for (int h = 0; h < hopsPerBlock_; ++h) sum += hopSums_[static_cast<std::size_t>(k + h)];
        z[static_cast<std::size_t>(k)] = sum / block_;
    }
    return gatedLoudness(z);
}

namespace {

// Loudness of the count samples sample(0) .. sample(count - 1) gives, asked for in order, once each.
template <class Sample>
float measureLoudnessOf(int count, int sampleRate, Sample&& sample, const CancelCheck& cancel) {
    LoudnessHops hops(count, sampleRate);
    if (hops.streams()) {
        // Hop by hop as the weighting runs: the weighted signal is never kept whole.
        int i = 0;
        // The work is cut into chunks only so that the cancel is polled between them; the counter
        // i lives outside the loop, so the samples run on unbroken across chunks.
        for (int from = 0; from < count; from += static_cast<int>(CancelCheck::kPollInterval)) {
            cancel.poll();
            hops.add(std::min(count - from, static_cast<int>(CancelCheck::kPollInterval)), [&] { return sample(i++); });
        }
        return hops.lufs();
    }
    // Too short for one block, or blocks that are not whole hops: weigh everything first.
    std::vector<float> weighted(static_cast<std::size_t>(count));
    // The weighting filters carry state from sample to sample, so this must run in order from the
    // first sample.
    for (int i = 0; i < count; ++i) {
        cancel.pollAt(i);
        weighted[static_cast<std::size_t>(i)] = hops.weigh(sample(i));
    }
    const int block = hops.blockLength();
    const int hop = hops.hopLength();
    // With less than one block there is nothing to gate: the plain mean square of the whole signal
    // is used. Callers guarantee a count of at least 1, so the division holds.
    if (count < block || block < 1 || hop < 1) {
        double sum = 0.0;
        for (float v : weighted) sum += static_cast<double>(v) * v;
        const double ms = sum / count;
        return ms > 1e-20 ? static_cast<float>(10.0 * std::log10(ms) - 0.691) : -100.0f;
    }
    const int blocks = (count - block) / hop + 1;
    std::vector<double> z(static_cast<std::size_t>(blocks));
    for (int k = 0; k < blocks; ++k) {
        double sum = 0.0;
        // The product is taken in size_t, as the offset of a late block is a sample position in
        // the whole signal.
        const float* b = weighted.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(hop);
        for (int i = 0; i < block; ++i) sum += static_cast<double>(b[i]) * b[i];
        z[static_cast<std::size_t>(k)] = sum / block;
    }
    return gatedLoudness(z);
}

}  // namespace

// Returns -100 for empty or null input, so callers taking a maximum over channels need no special
// case.
float measureLoudnessLufs(const float* samples, int count, int sampleRate, const CancelCheck& cancel) {
    if (count < 1 || samples == nullptr || sampleRate < 1) return -100.0f;
    return measureLoudnessOf(count, sampleRate, [samples](int i) { return samples[i]; }, cancel);
}

float measureLoudnessLufsThrough(const float* samples, int count, int sampleRate, const JuceBiquad& section,
                                 const CancelCheck& cancel) {
    if (count < 1 || samples == nullptr || sampleRate < 1) return -100.0f;
    // Two sections in series apply the response twice: where one takes off 3 dB, the pair takes
    // off 6 dB. Each needs its own state, and the lambda holds them by reference so that state
    // lasts through the whole measurement.
    JuceBiquad first = section, second = section;
    return measureLoudnessOf(count, sampleRate, [&](int i) { return second.process(first.process(samples[i])); },
                             cancel);
}

// Brings the loudest channel to -16 LUFS, then limits peaks, then scales down whatever still
// exceeds the ceiling. That last scaling can leave the result below the target.
void normalizeLoudnessLinked(RenderEngine& engine, const std::vector<float>& measured) {
    const int n = engine.outputBuffer.sampleCount;
    const std::vector<float*> channels = outputChannels(engine);
    if (n <= 0 || channels.empty()) return;
    const int rate = engine.sampleRate;
    const CancelCheck cancel = renderCancelCheck(engine);
    std::vector<float> channelLoudness = measured;
    // Given figures are used only when there is one per non-null channel, in the order of
    // outputChannels; just the number is checked. Otherwise they are measured here.
    if (channelLoudness.size() != channels.size()) {
        channelLoudness.assign(channels.size(), -100.0f);
        parallelFor(static_cast<int>(channels.size()), [&](int c) {
            channelLoudness[static_cast<std::size_t>(c)] =
                measureLoudnessLufs(channels[static_cast<std::size_t>(c)], n, rate, cancel);
        });
    }
    float loudness = -100.0f;
    for (const float l : channelLoudness) loudness = std::max(loudness, l);
    // Too quiet to normalise: the output is left as it is, and the limiter and peak check are
    // skipped too.
    if (loudness < kNormaliseFloorLufs) return;

    // For example, a loudest channel at -22 LUFS gives 10^(6 * 0.05), about 2.0; quieter channels
    // get the same factor and stay as far below it as they were.
    const float gain = std::pow(10.0f, (-16.0f - loudness) * 0.05f);
    // One gain for every channel: "linked" only says something where there are two.
    const char* linked = channels.size() >= 2 ? "Stereo-linked" : "Mono";
    engineLog("%s %s LUFS: measured %.1f dB, gain %.2f dB (%.4fx)\n", masterLogTag(engine), linked, loudness,
              -16.0f - loudness, gain);
    scaleAll(channels, n, gain);

    // Must follow the gain, which may have raised peaks. The return value is the lowest gain
    // applied, 1 meaning no reduction.
    const float lowest = applySoftPeakLimiter(channels, n, rate, cancel);
    if (lowest < 1.0f) engineLog("%s Soft peak limiter: max reduction %.1f dB\n", masterLogTag(engine), 20.0f * std::log10(lowest));

    const float peak = linkedPeak(channels, n);
    if (peak > kCeilingGain) {
        scaleAll(channels, n, kCeilingGain / peak);
        engineLog("%s %s peak limit: %.4f → scaled by %.4f\n", masterLogTag(engine), linked, peak, kCeilingGain / peak);
    }
}

// Unless the environment asks for the brickwall limiter, one constant gain lowers the whole
// render, which leaves its dynamics alone. Output already under the ceiling is not raised.
void applyFinalCeiling(RenderEngine& engine) {
    const char* mode = std::getenv("NIMBRAL_LIMITER_MODE");
    if (mode != nullptr && std::strcmp(mode, "brickwall") == 0) {
        applyBrickwallLimiter(engine);
        return;
    }
    const int n = engine.outputBuffer.sampleCount;
    const std::vector<float*> channels = outputChannels(engine);
    if (n < 4 || channels.empty()) return;
    std::vector<float> channelPeaks(channels.size());
    parallelFor(static_cast<int>(channels.size()), [&](int c) {
        channelPeaks[static_cast<std::size_t>(c)] = estimateTruePeak(channels[static_cast<std::size_t>(c)], n);
    });
    float peak = 0.0f;
    for (const float p : channelPeaks) peak = std::max(peak, p);
    // The floor keeps the logged figure finite for silence, at -200 dB; the decision below uses
    // the linear peak.
    const float db = 20.0f * std::log10(std::max(peak, 1e-10f));
    if (peak > kCeilingGain) {
        // Interpolated peaks scale with the samples, so one pass is enough: a true peak of 1.2
        // gets about 0.891 / 1.2 = 0.743.
        const float f = kCeilingGain / peak;
        scaleAll(channels, n, f);
        engineLog("%s Final ceiling: true peak %.4f (%.1f dBTP) → scaled by %.4f to -1 dBTP\n", masterLogTag(engine), peak, db,
                  f);
    } else {
        engineLog("%s Final ceiling: true peak %.4f (%.1f dBTP) — OK\n", masterLogTag(engine), peak, db);
    }
}

// Builds one peak envelope over all channels, looks ahead in it for the coming maximum, turns that
// into a gain that falls at once and recovers slowly, and applies the same gain to each channel.
void applyBrickwallLimiter(RenderEngine& engine) {
    const int n = engine.outputBuffer.sampleCount;
    const std::vector<float*> channels = outputChannels(engine);
    if (n < 4 || channels.empty()) return;
    const int rate = engine.sampleRate;
    // About 5 ms, 240 samples at 48 kHz, but at least 1, since it is used as a divisor below.
    const int lookAhead = std::max(1, std::min(n - 1, static_cast<int>(static_cast<float>(rate) * 0.005f)));
    // One step of a 0.4 s time constant: 1 / 0.4 = 2.5.
    const float release = std::exp(-2.5f / static_cast<float>(rate));

    std::vector<float> envelope(static_cast<std::size_t>(n), 0.0f);
    for (const float* x : channels) {
        for (int i = 0; i < n; ++i) envelope[static_cast<std::size_t>(i)] = std::max(envelope[static_cast<std::size_t>(i)], std::fabs(x[i]));
        // The interpolation reads x[i - 1] to x[i + 2], so the first sample and the last two keep
        // only their own magnitude.
        for (int i = 1; i <= n - 3; ++i) {
            // Estimates at a quarter, a half and three quarters of the way to the next sample.
            // Each set of weights sums to one, so a constant signal reads at its own level.
            const float q1 = (-9.0f * x[i - 1] + 111.0f * x[i] + 29.0f * x[i + 1] - 3.0f * x[i + 2]) / 128.0f;
            const float q2 = (-x[i - 1] + 9.0f * x[i] + 9.0f * x[i + 1] - x[i + 2]) / 16.0f;
            const float q3 = (-3.0f * x[i - 1] + 29.0f * x[i] + 111.0f * x[i + 1] - 9.0f * x[i + 2]) / 128.0f;
            float& e = envelope[static_cast<std::size_t>(i)];
            e = std::max({e, std::fabs(q1), std::fabs(q2), std::fabs(q3)});
        }
    }
    // Block-restarted running maxima from the end: d[i] covers at least lookAhead samples.
    std::vector<float> ahead(static_cast<std::size_t>(n));
    // Runs backwards because each value builds on the one after it. With a look-ahead of 240,
    // sample 240 sees 240 to 479 and sample 239 sees 239 to 479; the restart at each multiple
    // stops old peaks from being carried further.
    for (int i = n - 1; i >= 0; --i) {
        if (i == n - 1 || i % lookAhead == 0) {
            float m = 0.0f;
            for (int k = i; k < std::min(n, i + lookAhead); ++k) m = std::max(m, envelope[static_cast<std::size_t>(k)]);
            ahead[static_cast<std::size_t>(i)] = m;
        } else {
            ahead[static_cast<std::size_t>(i)] = std::max(envelope[static_cast<std::size_t>(i)], ahead[static_cast<std::size_t>(i + 1)]);
        }
    }
    std::vector<float>& gains = envelope;  // the envelope is no longer needed
    float t = 1.0f, maxReduction = 0.0f;
    long long reduced = 0;
    for (int i = 0; i < n; ++i) {
        const float u = ahead[static_cast<std::size_t>(i)];
        float c = 1.0f;
        if (u > kCeilingGain) {
            c = kCeilingGain / u;
        } else if (u > 0.7943282f) {
            const float k = (u - 0.7943282f) * (u - 0.7943282f) * 106.45083f;
            c = (kCeilingGain / u) * k + (1.0f - k);
        }
        // A lower gain is taken at once; the look-ahead has already brought it forward to before
        // the peak. A higher one is approached gradually, so the result never exceeds c.
        const float gain = c >= t ? (1.0f - release) * c + release * t : c;
        t = gain;
        gains[static_cast<std::size_t>(i)] = gain;
        if (gain < 0.999f) ++reduced;
        maxReduction = std::max(maxReduction, -20.0f * std::log10(std::max(gain, 1e-6f)));
    }
    // Applied only now, after the envelope has been read from all channels unaltered.
    for (float* x : channels)
        for (int i = 0; i < n; ++i) x[i] *= gains[static_cast<std::size_t>(i)];
    // A last check on the samples themselves; an excess is removed by one gain over the whole
    // length.
    const float peak = linkedPeak(channels, n);
    if (peak > kCeilingGain) {
        scaleAll(channels, n, kCeilingGain / peak);
        engineLog("%s Brickwall residual clamp: %.4f → %.4f\n", masterLogTag(engine), peak, kCeilingGain);
    }
    engineLog("%s Brickwall limiter: %.1f%% samples reduced, max GR %.2f dB, look-ahead %dms, release "
              "%.0fms\n", masterLogTag(engine),
              static_cast<double>(reduced) * 100.0 / n, maxReduction,
              static_cast<int>(1000.0f / static_cast<float>(rate) * static_cast<float>(lookAhead)), 400.0);
}

}  // namespace nimbral
