// Master fade: nominal lengths capped at a quarter, fade-out grown to cover a quiet tail.
#include "engine/mastering/MasterFade.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <immintrin.h>

#include "core/EightLanes.h"
#include "core/VectorClones.h"
#include "core/WorkerPool.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"
#include "engine/RenderLength.h"

namespace nimbral {
namespace {

// The sum of squares of each of four consecutive seconds (blockLen samples each) of every
// channel, channel after channel, each second in a lane of its own: the same steps in the same
// order as a sum of its own.
[[gnu::target("avx2")]] void fourSecondsSquared(const std::vector<const float*>& channels, long long first,
                                                int blockLen, double* sums) {
    // The sum is not reset between channels, so each lane ends with its second pooled over all of
    // them.
    __m256d sum = _mm256_setzero_pd();
    for (const float* ch : channels) {
        FourStreams streams{};
        for (int k = 0; k < 4; ++k) streams.in[k] = ch + (first + k) * blockLen;
        int i = 0;
        for (; i + 8 <= blockLen; i += 8) {
            __m128 steps[8];
            streams.load(i, steps);
            // The square is taken in float and widened afterwards, as the scalar loop in
            // secondsSquared does. Squaring in double would make the result depend on which path
            // ran.
            for (const __m128 x : steps) sum = _mm256_add_pd(sum, _mm256_cvtps_pd(_mm_mul_ps(x, x)));
        }
        for (; i < blockLen; ++i) {
            const __m128 x = streams.loadOne(i);
            sum = _mm256_add_pd(sum, _mm256_cvtps_pd(_mm_mul_ps(x, x)));
        }
    }
    // The target is a place inside the caller's vector, with no promise of 32-byte alignment,
    // hence the unaligned store.
    _mm256_storeu_pd(sums, sum);
}

// Sums of squares of every whole second of the channels, pooled over them.
std::vector<double> secondsSquared(const std::vector<const float*>& channels, int n, int sampleRate) {
    const int blockLen = std::max(sampleRate, 1);
    // Samples after the last whole second are not summed.
    const int blocks = n / blockLen;
    std::vector<double> sums(static_cast<std::size_t>(blocks));
    // Each second is summed on its own, so the seconds go to every core, four at a time in the
    // lanes of AVX registers where the processor has them.
    const int together = processorHasAvx2() ? 4 : 1;
    parallelFor((blocks + together - 1) / together, [&](int task) {
        const int first = task * together;
        // The last group may be short and then takes the scalar loop. Ten seconds make three
        // tasks, starting at 0, 4 and 8, and the third sums seconds 8 and 9 singly.
        if (first + together <= blocks && together == 4) {
            fourSecondsSquared(channels, first, blockLen, sums.data() + first);
            return;
        }
        for (int k = first; k < std::min(blocks, first + together); ++k) {
            double sum = 0.0;
            for (const float* ch : channels) {
                const float* x = ch + static_cast<long long>(k) * blockLen;
                for (int i = 0; i < blockLen; ++i) sum += static_cast<double>(x[i] * x[i]);
            }
            sums[static_cast<std::size_t>(k)] = sum;
        }
    });
    return sums;
}

// Samples after the last pair of loud seconds; -1 when no second is loud.
long long quietTailLength(const std::vector<double>& squares, int channelCount, int n, int sampleRate) {
    const int blockLen = std::max(sampleRate, 1);
    const int blocks = static_cast<int>(squares.size());
    // RMS per second over all channels together. channelCount must be the number of channels that
    // went into the squares, or the levels shift.
    std::vector<float> rms(static_cast<std::size_t>(blocks));
    for (int k = 0; k < blocks; ++k)
        rms[static_cast<std::size_t>(k)] = static_cast<float>(
            std::sqrt(squares[static_cast<std::size_t>(k)] / (static_cast<double>(blockLen) * channelCount)));
    std::vector<float> loud;
    // Seconds at or below 1e-5, -100 dB, are kept out of the ranking, so long silence cannot pull
    // the threshold down.
    for (const float value : rms)
        if (value > 1e-5f) loud.push_back(value);
    if (loud.empty()) return -1;
    std::sort(loud.begin(), loud.end());
    const std::size_t count = loud.size();
    // The threshold lies about 3 dB under the 60th percentile of the audible seconds. With ten of
    // them it is the seventh quietest, index 6, times 0.71.
    const float thr = loud[std::min(count * 60 / 100, count - 1)] * 0.71f;
    // Stands when no pair of neighbouring seconds reaches the threshold: the tail is then just the
    // part second at the end.
    long long contentEnd = static_cast<long long>(blocks) * blockLen;
    // Searches back from the end for two loud seconds in a row, so a single loud one does not
    // count as content. If seconds 5 and 6 are the last such pair, content ends at second 7.
    for (int k = blocks - 2; k >= 0; --k) {
        if (rms[static_cast<std::size_t>(k)] >= thr && rms[static_cast<std::size_t>(k + 1)] >= thr) {
            contentEnd = static_cast<long long>(k + 2) * blockLen;
            break;
        }
    }
    contentEnd = std::min(contentEnd, static_cast<long long>(n));
    return n - contentEnd;
}

std::vector<float*> outputChannels(RenderEngine& engine) {
    std::vector<float*> channels;
    for (int c = 0; c < engine.outputBuffer.channelCount; ++c)
        if (float* ch = engine.outputBuffer.channel(c)) channels.push_back(ch);
    return channels;
}

}  // namespace

float masterFadeGain(float t) {
    // The curve's own rounding leaves a residue of about 1e-10 at t = 0: the first and
    // last samples of a render must be exactly silent.
    if (t <= 0.0f) return 0.0f;
    // A logistic curve runs from about 0.0025 to 0.9975 over this range; the scale and offset
    // stretch it to 0 and 1. At t = 0.5 it gives one half.
    return 1.004969835f / (1.0f + std::exp(6.0f - 12.0f * t)) - 0.0024849116f;
}

bool masterFadeReadsLevels(int n, int sampleRate) {
    // The division is whole, so at least nine full seconds are needed: 8.9 seconds count as 8 and
    // the levels are not read.
    return n >= 4 && n / std::max(sampleRate, 1) > 8;
}

// secondSquares is read just where masterFadeReadsLevels holds, and may be empty otherwise.
MasterFadeLengths planMasterFade(int n, int sampleRate, float fadeInSeconds, float fadeOutSeconds, int channelCount,
                                 const std::vector<double>& secondSquares) {
    if (n < 4 || channelCount < 1) return {};
    // Each nominal fade takes at most a quarter, and a grown fade-out at most about 0.3 of the
    // length, so the two do not meet.
    const int quarter = n / 4;
    const auto seconds = [sampleRate](float s) {
        const float v = static_cast<float>(sampleRate) * s;
        // Less than one sample, a negative time or NaN becomes no fade, and the upper cap keeps
        // the conversion to int in range.
        return v >= 1.0f ? (v >= 2.0e9f ? 2000000000 : static_cast<int>(v)) : 0;
    };
    MasterFadeLengths fade{std::min(quarter, seconds(fadeInSeconds)), std::min(quarter, seconds(fadeOutSeconds))};

    if (masterFadeReadsLevels(n, sampleRate)) {
        const long long tail = quietTailLength(secondSquares, channelCount, n, sampleRate);
        if (tail >= 0) {
            // The fade-out may grow to 30% of the render or 60 seconds, whichever is less, but is
            // never cut below its nominal length. For 100 seconds with a nominal 5, a tail of 12
            // gives 12, one of 40 gives 30, and one of 3 leaves 5.
            const int upper =
                std::max(std::min(static_cast<int>(static_cast<float>(n) * 0.3f), seconds(60.0f)), fade.fadeOut);
            if (tail > upper) fade.fadeOut = upper;
            else if (tail >= fade.fadeOut) fade.fadeOut = static_cast<int>(tail);
        }
    }
    return fade;
}

MasterFadeLengths planMasterFade(const RenderEngine& engine, float fadeInSeconds, float fadeOutSeconds) {
    const int n = engine.outputBuffer.sampleCount;
    std::vector<const float*> channels;
    for (int c = 0; c < engine.outputBuffer.channelCount; ++c)
        if (const float* ch = engine.outputBuffer.channel(c)) channels.push_back(ch);
    if (n < 4 || channels.empty()) return {};
    const int rate = engine.sampleRate;
    // The squares need a pass over the whole buffer, so they are gathered just when the plan will
    // read them. The count passed is that of the channels found, which matches what was summed.
    return planMasterFade(n, rate, fadeInSeconds, fadeOutSeconds, static_cast<int>(channels.size()),
                          masterFadeReadsLevels(n, rate) ? secondsSquared(channels, n, rate) : std::vector<double>{});
}

float masterFadeWeight(const MasterFadeLengths& fade, int n, int i) {
    float w = 1.0f;
    // A fade of zero length fails this test, so there is no division by zero.
    if (i < fade.fadeIn) w = masterFadeGain(static_cast<float>(i) / static_cast<float>(fade.fadeIn));
    // Distance from the last sample, which has j = 0 and so becomes exactly silent under a
    // fade-out.
    const int j = n - 1 - i;
    if (j < fade.fadeOut) w *= masterFadeGain(static_cast<float>(j) / static_cast<float>(fade.fadeOut));
    return w;
}

// from and i are positions in the whole render, while values starts at from, so a channel can be
// faded piece by piece.
void weighByMasterFade(const MasterFadeLengths& fade, int n, int from, int length, float* values) {
    const int end = from + length;
    for (int i = from; i < std::min(end, fade.fadeIn); ++i) values[i - from] *= masterFadeWeight(fade, n, i);
    // Starting no earlier than fadeIn keeps a sample from being weighted twice, since
    // masterFadeWeight already includes both fades. With n = 1000 and fades of 100 and 300,
    // samples 100 to 699 are left untouched.
    for (int i = std::max(from, std::max(n - fade.fadeOut, fade.fadeIn)); i < end; ++i)
        values[i - from] *= masterFadeWeight(fade, n, i);
}

// Neither fade may be longer than the buffer, as the loops index by the lengths without a check;
// planMasterFade keeps to that.
void applyMasterFade(RenderEngine& engine, const MasterFadeLengths& fade) {
    const int n = engine.outputBuffer.sampleCount;
    const std::vector<float*> channels = outputChannels(engine);
    if (n < 4 || channels.empty()) return;
    for (float* x : channels) {
        for (int i = 0; i < fade.fadeIn; ++i)
            x[i] *= masterFadeGain(static_cast<float>(i) / static_cast<float>(fade.fadeIn));
        for (int j = 0; j < fade.fadeOut; ++j)
            x[n - 1 - j] *= masterFadeGain(static_cast<float>(j) / static_cast<float>(fade.fadeOut));
    }
    engineLog("%s Master fade: in=%.2fs out=%.2fs (sigmoid, post-ceiling)\n", masterLogTag(engine),
              static_cast<double>(fade.fadeIn) / engine.sampleRate, static_cast<double>(fade.fadeOut) / engine.sampleRate);
}

void applyMasterFade(RenderEngine& engine, float fadeInSeconds, float fadeOutSeconds) {
    // The plan is made from the levels before the fade changes them. Applying it first would make
    // the end look quieter than it was.
    applyMasterFade(engine, planMasterFade(engine, fadeInSeconds, fadeOutSeconds));
}

}  // namespace nimbral
