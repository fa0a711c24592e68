// Duration correction: cut long results, clean and stretch short ones, then the micro-drift finaliser.
#include "engine/DurationCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <immintrin.h>

#include "core/RandomDraws.h"
#include "core/BufferOps.h"
#include "core/EightLanes.h"
#include "core/VectorClones.h"
#include "core/WorkerPool.h"
#include "engine/ChainConditioning.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"
#include "modules/ModuleRegistry.h"
#include "modules/basic/PaulstretchModule.h"
#include "modules/modulation/MicroDriftModule.h"

namespace nimbral {
namespace {

// Squares in single precision, summed in double.
float windowRms(const float* x, int n) {
    if (n < 1) return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += static_cast<double>(x[i] * x[i]);
    return static_cast<float>(std::sqrt(sum / n));
}

// windowRms of `windows` back-to-back windows of n samples from x on, spread over the cores;
// each window still sums its own samples in order.
std::vector<float> windowLevels(const float* x, int n, int windows) {
    std::vector<float> levels(static_cast<std::size_t>(std::max(windows, 0)));
    const int perTask = std::max(1, (1 << 17) / std::max(n, 1));
    const int tasks = (static_cast<int>(levels.size()) + perTask - 1) / perTask;
    parallelFor(tasks, [&](int t) {
        const int last = std::min(windows, (t + 1) * perTask);
        for (int k = t * perTask; k < last; ++k)
            levels[static_cast<std::size_t>(k)] = windowRms(x + static_cast<std::ptrdiff_t>(k) * n, n);
    });
    return levels;
}

void fadeOutTail(float* x, int end, int fadeLen) {
    if (fadeLen <= 0) return;
    const float inv = 1.0f / static_cast<float>(fadeLen);
    float* tail = x + (end - fadeLen);
    for (int k = 0; k < fadeLen; ++k) tail[k] *= 1.0f - static_cast<float>(k) * inv;
}

float median(std::vector<float> values) {
    auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

std::string finaliserSeedText(std::uint64_t seed, int channel) {
    return std::to_string(seed) + ":micro_drift:99:" + std::to_string(channel);
}

// How much of its power the loud-swell follower keeps per sample while it rises and while it falls.
struct SwellKeeps {
    float rise, fall;
};

SwellKeeps swellKeeps(int rate) {
    return {std::exp(-1.0f / static_cast<float>(rate)), std::exp(-(1.0f / static_cast<float>(rate)) * 0.33333334f)};
}

// The loud-swell envelope: a power follower that rises with a and falls with r, and its square
// root. Both next powers are worked out before the comparison picks one; each is
// (1 - c) * s + c * power with its own c, as when c is picked first. A branch on the comparison
// misses on a good share of the samples of noisy material, so SSE picks with a mask instead and
// the walk waits on one multiply and add per sample.
class SwellFollower {
public:
    SwellFollower(int rate, float power) {
        const auto [a, r] = swellKeeps(rate);
#if defined(__SSE2__)
        rise_ = _mm_set_ss(a);
        fall_ = _mm_set_ss(r);
        riseRest_ = _mm_set_ss(1.0f - a);
        fallRest_ = _mm_set_ss(1.0f - r);
        power_ = _mm_set_ss(power);
#else
        rise_ = a;
        fall_ = r;
        riseRest_ = 1.0f - a;
        fallRest_ = 1.0f - r;
        power_ = power;
#endif
    }

    float next(float sample) {
#if defined(__SSE2__)
        const __m128 x = _mm_set_ss(sample);
        const __m128 s = _mm_mul_ss(x, x);
        const __m128 rising = _mm_add_ss(_mm_mul_ss(riseRest_, s), _mm_mul_ss(rise_, power_));
        const __m128 falling = _mm_add_ss(_mm_mul_ss(fallRest_, s), _mm_mul_ss(fall_, power_));
        const __m128 up = _mm_cmplt_ss(power_, s);
        power_ = _mm_or_ps(_mm_and_ps(up, rising), _mm_andnot_ps(up, falling));
        return _mm_cvtss_f32(_mm_sqrt_ss(power_));
#else
        const float s = sample * sample;
        const float rising = riseRest_ * s + rise_ * power_;
        const float falling = fallRest_ * s + fall_ * power_;
        power_ = s > power_ ? rising : falling;
        return std::sqrt(power_);
#endif
    }

    float power() const {
#if defined(__SSE2__)
        return _mm_cvtss_f32(power_);
#else
        return power_;
#endif
    }

private:
#if defined(__SSE2__)
    __m128 rise_, fall_, riseRest_, fallRest_, power_;
#else
    float rise_, fall_, riseRest_, fallRest_, power_;
#endif
};

// Eight SwellFollowers side by side in the lanes of AVX registers, each lane taking exactly
// the steps of one of its own, and the attenuation of the loud swells they find.
struct EightSwellFollowers {
    __m256 rise, fall, riseRest, fallRest, power, threshold;
    __m256i attenuated = _mm256_setzero_si256();  // minus the count of each lane's attenuated samples

    [[gnu::target("avx2")]] EightSwellFollowers(int rate, const float* powers, float thr) {
        const auto [a, r] = swellKeeps(rate);
        rise = _mm256_set1_ps(a);
        fall = _mm256_set1_ps(r);
        riseRest = _mm256_set1_ps(1.0f - a);
        fallRest = _mm256_set1_ps(1.0f - r);
        power = _mm256_loadu_ps(powers);
        threshold = _mm256_set1_ps(thr);
    }

    // One sample of each lane's piece, attenuated where its envelope is over the threshold.
    [[gnu::target("avx2")]] __m256 attenuate(__m256 x) {
        const __m256 s = _mm256_mul_ps(x, x);
        const __m256 rising = _mm256_add_ps(_mm256_mul_ps(riseRest, s), _mm256_mul_ps(rise, power));
        const __m256 falling = _mm256_add_ps(_mm256_mul_ps(fallRest, s), _mm256_mul_ps(fall, power));
        const __m256 up = _mm256_cmp_ps(power, s, _CMP_LT_OS);
        power = _mm256_or_ps(_mm256_and_ps(up, rising), _mm256_andnot_ps(up, falling));
        const __m256 env = _mm256_sqrt_ps(power);
        const __m256 over = _mm256_cmp_ps(env, threshold, _CMP_GT_OQ);
        attenuated = _mm256_add_epi32(attenuated, _mm256_castps_si256(over));
        const __m256 quieter = _mm256_div_ps(x, _mm256_sqrt_ps(_mm256_div_ps(env, threshold)));
        return _mm256_blendv_ps(x, quieter, over);
    }
};

// Pieces first .. first + 7 (whole ones, kPiece samples each) of x, from the followers' powers at
// their starts; returns how many samples were attenuated.
template <int kPiece>
[[gnu::target("avx2")]] long long attenuateEightPieces(float* x, int first, int rate, const float* powers, float thr) {
    EightSwellFollowers followers(rate, powers + first, thr);
    EightStreams streams{};
    for (int k = 0; k < 8; ++k) streams.in[k] = streams.out[k] = x + static_cast<std::ptrdiff_t>(first + k) * kPiece;
    for (int i = 0; i < kPiece; i += 8) {
        __m256 rows[8];
        streams.load(i, rows);
        for (__m256& row : rows) row = followers.attenuate(row);
        streams.store(i, rows);
    }
    alignas(32) std::int32_t counts[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts), followers.attenuated);
    long long attenuated = 0;
    for (const std::int32_t c : counts) attenuated -= c;
    return attenuated;
}

}  // namespace

int targetSampleCount(float durationMinutes, int rate) {
    const float samples = durationMinutes * 60.0f * static_cast<float>(rate);
    if (!(samples >= 1.0f)) return 0;
    constexpr float kMaxSamples = 1.0e9f;
    return samples >= kMaxSamples ? static_cast<int>(kMaxSamples) : static_cast<int>(samples);
}

void truncateToTarget(SampleBuffer& working, int targetSamples, int rate, float durationMinutes) {
    const int oldCount = working.sampleCount;
    resizeSampleBuffer(working, targetSamples, 0.0f);
    const int fadeLen = std::min(targetSamples / 4, static_cast<int>(static_cast<float>(rate) * 3.5f));
    fadeOutTail(working.data, targetSamples, fadeLen);
    engineLog("[Nimbral:Chain] DURATION: Truncated from %.2fs to %.2fs\n",
              static_cast<double>(oldCount) / rate, static_cast<double>(durationMinutes) * 60.0);
}

void trimQuietTail(SampleBuffer& working, int rate) {
    const int count = working.sampleCount;
    if (count < 1) return;
    float* x = working.data;
    const int w = std::max(1, static_cast<int>(static_cast<float>(rate) * 0.1f));
    // The 0.1 s windows that fit in the middle third.
    const std::vector<float> windows = windowLevels(x + count / 3, w, ((2 * count) / 3 - count / 3) / w);
    const float body = windows.empty() ? 0.003f : std::max(median(windows), 0.008f);
    const float thr = std::max(body * 0.18f, 0.008f);

    int end = count;
    for (int e = count; e > 0; e -= w) {
        const int from = std::max(e - w, 0);
        if (windowRms(x + from, e - from) >= thr) {
            end = e;
            break;
        }
    }
    end = std::max(end, static_cast<int>(static_cast<float>(count) * 0.7f));
    if (end >= count) return;
    const int fadeLen = std::min(end / 20, static_cast<int>(static_cast<float>(rate) * 0.2f));
    fadeOutTail(x, end, fadeLen);
    engineLog("[Nimbral:Chain] DURATION: trimmed tail %.2fs → %.2fs (removed %.2fs, body=%.4f thr=%.4f)\n",
              static_cast<double>(count) / rate, static_cast<double>(end) / rate,
              static_cast<double>(count - end) / rate, body, thr);
    resizeSampleBuffer(working, end, 0.0f);
}

void levelQuietIntro(float* x, int count, int rate) {
    const int blockLen = std::max(1, static_cast<int>(static_cast<float>(rate) * 0.5f));
    const int blocks = count / blockLen;
    if (blocks < 8) return;
    const std::vector<float> level = windowLevels(x, blockLen, blocks);
    std::vector<float> sorted = level;
    std::sort(sorted.begin(), sorted.end());
    const float ref = sorted[static_cast<std::size_t>((3 * blocks) / 4)];

    int bodyBlock = -1;
    for (int b = 0; b + 1 < blocks; ++b) {
        if (level[static_cast<std::size_t>(b)] >= 0.5f * ref && level[static_cast<std::size_t>(b + 1)] >= 0.5f * ref) {
            bodyBlock = b;
            break;
        }
    }
    if (bodyBlock < 10) return;

    std::vector<float> gain(static_cast<std::size_t>(bodyBlock));
    for (int b = 0; b < bodyBlock; ++b) {
        const float l = level[static_cast<std::size_t>(b)];
        gain[static_cast<std::size_t>(b)] = l > 0.02f * ref ? std::clamp(ref / l, 1.0f, 4.0f) : 4.0f;
    }
    std::vector<float> smooth(static_cast<std::size_t>(bodyBlock));
    for (int b = 0; b < bodyBlock; ++b) {
        float five[5];
        for (int d = -2; d <= 2; ++d)
            five[d + 2] = gain[static_cast<std::size_t>(std::clamp(b + d, 0, bodyBlock - 1))];
        std::sort(five, five + 5);
        smooth[static_cast<std::size_t>(b)] = five[2];
    }
    const int span = bodyBlock * blockLen;
    const float invBlock = 1.0f / static_cast<float>(blockLen);
    long long boosted = 0;
    for (int n = 0; n < span; ++n) {
        const float pos = static_cast<float>(n) * invBlock - 0.5f;
        const int b0 = std::clamp(static_cast<int>(std::floor(pos)), 0, bodyBlock - 1);
        const int b1 = std::clamp(b0 + 1, 0, bodyBlock - 1);
        const float f = std::clamp(pos - static_cast<float>(b0), 0.0f, 1.0f);
        const float factor = f * smooth[static_cast<std::size_t>(b1)] + (1.0f - f) * smooth[static_cast<std::size_t>(b0)];
        x[n] *= factor;
        if (factor > 1.05f) ++boosted;
    }
    engineLog("[Nimbral:Chain] DURATION: intro leveler — body@%.1fs, %.1f%% boosted (offline 2-pass, max +12dB, "
              "asymmetric)\n",
              static_cast<double>(span) / rate, static_cast<double>(boosted) * 100.0 / span);
}

void smoothLoudSwells(float* x, int count, int rate) {
    if (count < 1 || rate < 1) return;
    // The first walk keeps the follower's state at the start of every piece, so the second
    // walk (the same envelope again) runs its pieces on every core.
    constexpr int kPiece = 1 << 18;
    const int pieces = (count + kPiece - 1) / kPiece;
    std::vector<float> powerAt(static_cast<std::size_t>(pieces));
    double sum = 0.0;
    long long audible = 0;
    SwellFollower follower(rate, 0.0f);
    for (int p = 0; p < pieces; ++p) {
        powerAt[static_cast<std::size_t>(p)] = follower.power();
        const int end = std::min(count, (p + 1) * kPiece);
        for (int i = p * kPiece; i < end; ++i) {
            const float env = follower.next(x[i]);
            if (env > 0.00001f) { sum += env; ++audible; }
        }
    }
    if (audible == 0) return;
    const float mean = static_cast<float>(sum / static_cast<double>(audible));
    const float thr = mean * 1.5f;
    // Eight whole pieces at a time in the lanes of AVX registers where the processor has them,
    // the rest one by one; each sample gets the same steps either way.
    const int packs = processorHasAvx2() ? count / kPiece / 8 : 0;
    std::vector<long long> attenuatedIn(static_cast<std::size_t>(packs + pieces - 8 * packs), 0);
    parallelFor(static_cast<int>(attenuatedIn.size()), [&](int task) {
        if (task < packs) {
            attenuatedIn[static_cast<std::size_t>(task)] =
                attenuateEightPieces<kPiece>(x, 8 * task, rate, powerAt.data(), thr);
            return;
        }
        const int p = 8 * packs + task - packs;
        SwellFollower pieceFollower(rate, powerAt[static_cast<std::size_t>(p)]);
        long long attenuatedHere = 0;
        for (int i = p * kPiece; i < std::min(count, (p + 1) * kPiece); ++i) {
            const float env = pieceFollower.next(x[i]);
            if (env > thr) {
                x[i] /= std::sqrt(env / thr);
                ++attenuatedHere;
            }
        }
        attenuatedIn[static_cast<std::size_t>(task)] = attenuatedHere;
    });
    long long attenuated = 0;
    for (const long long a : attenuatedIn) attenuated += a;
    engineLog("[Nimbral:Chain] DURATION: envelope smoothing meanRMS=%.4f thr=%.4f (attenuated %.1f%%)\n", mean, thr,
              100.0 / count * static_cast<double>(attenuated));
}

void preLoop(SampleBuffer& working, int loopLen, int rate) {
    const int count = working.sampleCount;
    if (count < 1 || loopLen < 1) return;
    const int xf = std::min(count / 4, static_cast<int>(static_cast<float>(rate) * 3.5f));
    SampleBuffer looped = makeSampleBuffer(nullptr, loopLen);
    looped.sampleRate = working.sampleRate;
    const float* src = working.data;
    float* out = looped.data;
    // Each repetition starts xf samples before the end of the previous one.
    long long start = 0;
    bool first = true;
    while (start < loopLen) {
        const int overlap = first ? 0 : xf;
        const float inv = overlap > 0 ? 1.0f / static_cast<float>(overlap) : 0.0f;
        for (int k = 0; k < count && start + k < loopLen; ++k) {
            float& o = out[start + k];
            if (k < overlap) {
                const float f = static_cast<float>(k) * inv;
                o = src[k] * f + (1.0f - f) * o;
            } else {
                o = src[k];
            }
        }
        start += count - xf;
        first = false;
    }
    freeSampleBuffer(working);
    working = looped;
}

namespace {

// The edges' fade for samples from .. to - 1 only: each sample k samples from its end is
// multiplied by the gain at k.
void applySigmoidEdgesOver(float* x, int count, int rate, int from, int to) {
    const int n = std::min(count / 4, static_cast<int>(static_cast<float>(rate) * 3.5f));
    if (n <= 0) return;
    const float inv = 1.0f / static_cast<float>(n);
    const auto gain = [inv](int k) {
        const float t = static_cast<float>(k) * inv;
        return 1.0049698f / (std::exp(6.0f - 12.0f * t) + 1.0f) - 0.0024849116f;
    };
    for (int k = from; k < std::min(to, n); ++k) x[k] *= gain(k);
    for (int j = std::max(from, count - n); j < to; ++j) x[j] *= gain(count - 1 - j);
}

}  // namespace

void applySigmoidEdges(float* x, int count, int rate) {
    applySigmoidEdgesOver(x, count, rate, 0, count);
}

namespace {

// The finaliser of a channel of count samples, drawn and planned (an empty plan where the chain
// has its own micro_drift step).
MicroDriftPlan planFinaliser(int count, int rate, std::uint64_t seed, int channel,
                             const std::vector<std::string>& moduleIds, const CancelCheck& cancel) {
    if (chainHasMicroDrift(moduleIds) || count <= 0) return {};
    std::unique_ptr<ModuleBase> module = createModule("micro_drift");
    auto* drift = dynamic_cast<MicroDriftModule*>(module.get());
    if (drift == nullptr) return {};
    std::mt19937 generator(fnv1a(finaliserSeedText(seed, channel)));
    ModuleContext ctx;
    ctx.cancel = cancel;
    return drift->planMicroDrift(count, rate, ctx, generator, {});
}

// The pieces a channel's finishing makes before its conditioning walks over them: its drift
// pieces, each followed by the sigmoid edges over its samples where asked.
PiecesToMake finishingPieces(const MicroDriftPieces& drift, float* samples, int count, int rate, bool sigmoidEdges) {
    PiecesToMake making;
    if (drift.count() > 0 || sigmoidEdges) {
        making.pieceSize = MicroDriftPieces::kSamplesPerPiece;
        making.make = [drift, samples, count, rate, sigmoidEdges](int p) {
            if (p < drift.count()) drift.make(p);
            const int from = p * MicroDriftPieces::kSamplesPerPiece;
            if (sigmoidEdges)
                applySigmoidEdgesOver(samples, count, rate, from, std::min(count, from + MicroDriftPieces::kSamplesPerPiece));
        };
    }
    return making;
}

// Threads of their own that finish a channel behind its duration stretch: the stretch leaves
// about a quarter of its workers' time idle, waiting on draws and slots; three per channel take
// that up on eight cores, fewer on fewer.
int finishingFollowers() {
    return std::clamp(renderWorkerCount() / 2, 1, 3);
}

// stretchInto then finishChannel (with sigmoid edges), with the finishing following the stretch
// on threads of its own as the output becomes final. The stretch's guard looks at the whole
// output before anything changes it: where it acts (an output that is not finite, or louder
// than full scale, which the guard scales down) the finishing so far is thrown away and the
// stretch made again with its guard, from the same draws. Returns the samples written.
int stretchAndFinish(const PaulstretchModule& stretcher, float* channel, int capacity, const SampleBuffer& source,
                     ModuleContext& ctx, std::mt19937& generator, ModuleProgress progress,
                     const CorrectionRequest& req) {
    const int rate = req.rate;
    const std::mt19937 drawsBefore = generator;
    const ModuleContext contextBefore = ctx;
    std::unique_ptr<ConditioningBehindWriter> behind;
    StretchWatch watch;
    watch.starting = [&](int count) {
        // The drift is planned by the first of the following threads while the stretch starts.
        const auto making = [&req, channel, count, rate]() -> std::optional<PiecesToMake> {
            const MicroDriftPlan plan = planFinaliser(count, rate, req.seed, req.channel, *req.moduleIds, req.cancel);
            const std::optional<MicroDriftPieces> drift = plan.followWriter(channel);
            if (!drift) return std::nullopt;  // reads that reach too far: finished once the stretch is done
            req.cancel.poll();
            PiecesToMake pieces = finishingPieces(*drift, channel, count, rate, true);
            pieces.needs = [drift = *drift, count, size = pieces.pieceSize](int p) {
                return p < drift.count() ? drift.inputNeeded(p) : std::min(count, (p + 1) * size);
            };
            pieces.arrived = [drift = *drift](int finalUpTo) { drift.keepFinal(finalUpTo); };
            return pieces;
        };
        behind = std::make_unique<ConditioningBehindWriter>(channel, count, rate, req.cancel, making,
                                                            finishingFollowers());
    };
    watch.final = [&behind](int finalUpTo) {
        if (behind) behind->finalUpTo(finalUpTo);
    };
    const WatchedStretch stretched = stretcher.stretchWatched(channel, capacity, source.data, source.sampleCount, rate,
                                                              ctx, generator, std::move(progress), watch);
    int written = stretched.count;
    engineLog("[Nimbral:Chain] DURATION: paulstretch correction → %.2fs (direct-to-mmap, saved ~%d MB)\n",
              static_cast<double>(written) / rate, static_cast<int>(source.allocatedBytes >> 20));
    if (!stretched.finite || (behind && stretched.peak > 1.0f)) {
        behind.reset();  // stops and joins its threads
        std::fill(channel, channel + written, 0.0f);
        if (!stretched.finite) return 0;
        generator = drawsBefore;
        ModuleContext again = contextBefore;
        written = stretcher.stretchInto(channel, capacity, source.data, source.sampleCount, rate, again, generator, {});
    } else if (stretched.peak > 1.0f) {
        scaleBuffer(channel, written, 0.95f / stretched.peak);  // the guard's scaling
    }
    if (behind && behind->finish()) {
        if (!chainHasMicroDrift(*req.moduleIds))
            engineLog("[Nimbral:Chain] Applied micro_drift finalizer in-place (position 99)\n");
        return written;
    }
    finishChannel(channel, written, rate, req.seed, req.channel, *req.moduleIds, true, req.cancel);
    return written;
}

// The fallback form, for a channel with no output to stretch into: the module's own process makes the
// stretched channel, which replaces the working buffer (cut to the target with a short fade where it
// came out longer) and goes on through the chain's finishing like any other. The running rate stays.
void stretchWorkingBuffer(PaulstretchModule& stretcher, SampleBuffer& working, ModuleContext& ctx,
                          std::mt19937& generator, ModuleProgress progress, const CorrectionRequest& req) {
    const int rate = req.rate;
    engineLog("[Nimbral:Chain] WARNING: mmap failed for input copy, using fallback path\n");
    SampleBuffer stretched =
        stretcher.process(working.data, working.sampleCount, rate, ctx, generator, std::move(progress));
    if (stretched.sampleCount <= 0) {
        freeSampleBuffer(stretched);
        engineLog("[Nimbral:Chain] DURATION: paulstretch correction failed, keeping %.2fs\n",
                  static_cast<double>(working.sampleCount) / rate);
        return;
    }
    freeSampleBuffer(working);
    working = stretched;
    if (working.sampleCount > req.targetSamples) {
        const int n =
            std::min(working.sampleCount - req.targetSamples + 1, static_cast<int>(static_cast<float>(rate) * 0.5f));
        fadeOutTail(working.data, req.targetSamples, std::min(n, req.targetSamples));
        resizeSampleBuffer(working, req.targetSamples, 0.0f);
    }
    engineLog("[Nimbral:Chain] DURATION: paulstretch correction → %.2fs (fallback)\n",
              static_cast<double>(working.sampleCount) / rate);
}

}  // namespace

CorrectionOutcome correctDuration(RenderEngine& engine, SampleBuffer& working, const CorrectionRequest& req) {
    const int rate = req.rate;
    trimQuietTail(working, rate);
    levelQuietIntro(working.data, working.sampleCount, rate);
    smoothLoudSwells(working.data, working.sampleCount, rate);

    float ratio = static_cast<float>(req.targetSamples) / static_cast<float>(working.sampleCount);
    engineLog("[Nimbral:Chain] DURATION: output %.2fs < target %.2fs, applying paulstretch correction (%.2fx)\n",
              static_cast<double>(working.sampleCount) / rate, static_cast<double>(req.durationMinutes) * 60.0,
              ratio);
    if (ratio > 100.0f) {
        const int loopLen = req.targetSamples / 50;
        preLoop(working, loopLen, rate);
        ratio = static_cast<float>(req.targetSamples) / static_cast<float>(loopLen);
        engineLog("[Nimbral:Chain] DURATION: pre-looped to %.2fs, correction now %.2fx\n",
                  static_cast<double>(loopLen) / rate, ratio);
    }

    std::unique_ptr<ModuleBase> module = createModule("paulstretch");
    auto* stretcher = dynamic_cast<PaulstretchModule*>(module.get());
    if (stretcher == nullptr) return CorrectionOutcome::Continue;

    ModuleContext ctx;
    ctx.stretchFactor = ratio;
    ctx.correctionMode = true;
    ctx.windowSizeSec = 0.35f;
    ctx.segmentDurationSec = static_cast<float>(working.sampleCount) / static_cast<float>(rate);
    ctx.cancel = req.cancel;
    std::mt19937 generator(static_cast<std::uint32_t>(req.seed) + 99999u);
    ModuleProgress progress;
    if (req.callback != nullptr) {
        progress = [cb = req.callback, user = req.user](float p, const char*) {
            // Ends at 0.95, where the channel's "Mastering" report follows, so a
            // channel's progress never runs backwards.
            cb(0.9f + 0.05f * p, "Adjusting duration...", user);
        };
    }

    // Direct form: stretch straight into the output channel so the long result is never held twice;
    // where the output has no channel for it, the fallback form stretches the working buffer instead.
    OutputBuffer& out = engine.outputBuffer;
    if (out.sampleCount <= 0 || (out.sampleCount < req.targetSamples && req.channel == 0))
        out.allocate(engine.sourceChannelCount, req.targetSamples);
    const int outIndex = std::min(req.channel, out.channelCount - 1);
    float* channel = out.channel(outIndex);
    if (channel == nullptr) {
        stretchWorkingBuffer(*stretcher, working, ctx, generator, std::move(progress), req);
        return CorrectionOutcome::Continue;
    }
    const int capacity = static_cast<int>(std::min<std::size_t>(out.bytesPerChannel / sizeof(float),
                                                                static_cast<std::size_t>(req.targetSamples)));
    // The channel is still as the page allocator gave it, all zeros: the output is
    // allocated fresh for each render and only this channel's chain writes its channel.
    const int written = stretchAndFinish(*stretcher, channel, capacity, working, ctx, generator, std::move(progress), req);
    freeSampleBuffer(working);
    engineLog("[Nimbral:Chain] === CHAIN DONE (direct-to-mmap) === %d samples (%.2fs) ch=%d\n", written,
              static_cast<double>(written) / rate, outIndex);
    if (req.callback != nullptr) req.callback(0.95f, "Mastering", req.user);
    return CorrectionOutcome::Finished;
}

bool chainHasMicroDrift(const std::vector<std::string>& moduleIds) {
    return std::find(moduleIds.begin(), moduleIds.end(), "micro_drift") != moduleIds.end();
}

void applyFinaliser(SampleBuffer& working, int rate, std::uint64_t seed, int channel,
                    const std::vector<std::string>& moduleIds, const CancelCheck& cancel) {
    if (chainHasMicroDrift(moduleIds) || working.sampleCount <= 0) return;
    applyFinaliserInPlace(working.data, working.sampleCount, rate, seed, channel, moduleIds, cancel);
}

void applyFinaliserInPlace(float* samples, int count, int rate, std::uint64_t seed, int channel,
                           const std::vector<std::string>& moduleIds, const CancelCheck& cancel) {
    if (chainHasMicroDrift(moduleIds) || count <= 0) return;
    std::unique_ptr<ModuleBase> module = createModule("micro_drift");
    auto* drift = dynamic_cast<MicroDriftModule*>(module.get());
    if (drift == nullptr) return;
    std::mt19937 generator(fnv1a(finaliserSeedText(seed, channel)));
    ModuleContext ctx;
    ctx.cancel = cancel;
    drift->applyMicroDrift(samples, count, rate, ctx, generator, {});
    engineLog("[Nimbral:Chain] Applied micro_drift finalizer in-place (position 99)\n");
}

void finishChannel(float* samples, int count, int rate, std::uint64_t seed, int channel,
                   const std::vector<std::string>& moduleIds, bool sigmoidEdges, const CancelCheck& cancel) {
    const MicroDriftPieces drift =
        planFinaliser(count, rate, seed, channel, moduleIds, cancel).applyTo(samples, cancel);
    if (!chainHasMicroDrift(moduleIds) && count > 0)
        engineLog("[Nimbral:Chain] Applied micro_drift finalizer in-place (position 99)\n");
    cancel.poll();
    conditionChainOutput(samples, count, rate, cancel, finishingPieces(drift, samples, count, rate, sigmoidEdges));
}

}  // namespace nimbral
