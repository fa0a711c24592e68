// The dips are planned on groups of samples: each group needs at most the gain its loudest fine
// peak allows, held over two groups either side (more than the interpolation's reach), and the
// gain moves from group to group by at most a fixed step, down before a peak and up after it.
// Between group centres the gain is interpolated in a straight line.
#include "engine/mastering/TruePeakCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/WorkerPool.h"
#include "engine/ChainConditioning.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"
#include "engine/RenderLength.h"
#include "engine/mastering/FinalLoudness.h"
#include "engine/mastering/FineTruePeak.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/MasterFade.h"

namespace nimbral {
namespace {

constexpr int kGroup = 16;
constexpr int kHoldGroups = 2;  // 32 samples either side: the interpolation reads 15 before, 17 after
constexpr int kRun = 1 << 16;   // samples per task; a multiple of kGroup and of the meter's blocks
constexpr int kBlock = 256;
// The gain falls by at most the whole way over this long before a peak and rises by at most
// the whole way over this long after it (a dip of 1 dB eases in over 5.5 ms and out over 55 ms).
constexpr double kFallSeconds = 0.05;
constexpr double kRiseSeconds = 0.5;

// For every group of samples of the run, the lowest gain its fine peaks as heard allow under
// limit (1 where none stands over it); returns the highest fine peak as heard, where it stands
// over limit (0 otherwise).
float planRun(const std::vector<float*>& channels, int n, int run, const MasterFadeLengths& fade, float limit,
              float* groupGains) {
    const int from = run * kRun, to = std::min(n, from + kRun);
    std::array<float, kBlock> values{};
    float heardPeak = 0.0f;
    for (const float* x : channels)
        for (int at = from; at < to; at += kBlock) {
            const int length = std::min(kBlock, to - at);
            fineTruePeakEnvelope(x, n, at, length, values.data(), limit);
            for (int i = 0; i < length; ++i) {
                const float peak = values[static_cast<std::size_t>(i)];
                if (!(peak > limit)) continue;
                // The fade never raises a sample, so only these need its weight.
                const float heard = peak * masterFadeWeight(fade, n, at + i);
                if (!(heard > limit)) continue;
                heardPeak = std::max(heardPeak, heard);
                float& gain = groupGains[(at + i) / kGroup - from / kGroup];
                gain = std::min(gain, limit / heard);
            }
        }
    return heardPeak;
}

}  // namespace

bool holdFineTruePeak(RenderEngine& engine, const MasterFadeLengths& fade) {
    const int n = engine.outputBuffer.sampleCount;
    const int rate = engine.sampleRate;
    std::vector<float*> channels;
    for (int c = 0; c < engine.outputBuffer.channelCount; ++c)
        if (float* ch = engine.outputBuffer.channel(c)) channels.push_back(ch);
    if (n < 4 || channels.empty() || rate < 1) return false;
    const CancelCheck cancel = renderCancelCheck(engine);
    // Aimed a hair under the ceiling, as the final loudness step's limiter is.
    const auto limit = static_cast<float>(kCeilingGain * std::pow(10.0, -kLimiterMarginDb / 20.0));

    // The runs are planned on every core; the meter interpolates only where a peak could reach
    // the limit, so a render with nothing over it costs one look at its samples.
    const int groups = (n + kGroup - 1) / kGroup;
    const int runs = (n + kRun - 1) / kRun;
    std::vector<float> gains(static_cast<std::size_t>(groups), 1.0f);
    std::vector<float> runPeaks(static_cast<std::size_t>(runs), 0.0f);
    parallelFor(runs, [&](int run) {
        cancel.poll();
        runPeaks[static_cast<std::size_t>(run)] =
            planRun(channels, n, run, fade, limit, gains.data() + static_cast<std::size_t>(run) * (kRun / kGroup));
    });
    const float heardPeak = *std::max_element(runPeaks.begin(), runPeaks.end());
    if (!(heardPeak > kCeilingGain)) return false;

    // Held over the groups either side, then eased: down before and up after, a step per group.
    std::vector<float> held(gains.size(), 1.0f);
    for (int g = 0; g < groups; ++g) {
        const float gain = gains[static_cast<std::size_t>(g)];
        if (gain >= 1.0f) continue;
        for (int k = std::max(0, g - kHoldGroups); k <= std::min(groups - 1, g + kHoldGroups); ++k)
            held[static_cast<std::size_t>(k)] = std::min(held[static_cast<std::size_t>(k)], gain);
    }
    const auto rise = static_cast<float>(kGroup / (kRiseSeconds * rate));
    const auto fall = static_cast<float>(kGroup / (kFallSeconds * rate));
    for (int g = 1; g < groups; ++g)
        held[static_cast<std::size_t>(g)] =
            std::min(held[static_cast<std::size_t>(g)], held[static_cast<std::size_t>(g - 1)] + rise);
    for (int g = groups - 2; g >= 0; --g)
        held[static_cast<std::size_t>(g)] =
            std::min(held[static_cast<std::size_t>(g)], held[static_cast<std::size_t>(g + 1)] + fall);
    float lowest = 1.0f;
    for (const float gain : held) lowest = std::min(lowest, gain);

    // Sample i of group g takes the straight line from g's gain to the next group's; where both
    // are 1 it is left alone.
    parallelFor(runs, [&](int run) {
        cancel.poll();
        for (int g = run * (kRun / kGroup); g < std::min(groups, (run + 1) * (kRun / kGroup)); ++g) {
            const float here = held[static_cast<std::size_t>(g)];
            const float next = g + 1 < groups ? held[static_cast<std::size_t>(g + 1)] : here;
            if (here >= 1.0f && next >= 1.0f) continue;
            for (int k = 0; k < kGroup && g * kGroup + k < n; ++k) {
                const float gain = here + (next - here) * (static_cast<float>(k) / kGroup);
                for (float* x : channels) x[g * kGroup + k] *= gain;
            }
        }
    });
    engineLog("%s Final true-peak check: %.2f dBTP on the fine meter → held under -1 dBTP (max GR "
              "%.2f dB)\n", masterLogTag(engine),
              toDecibels(heardPeak), -toDecibels(lowest));
    return true;
}

}  // namespace nimbral
