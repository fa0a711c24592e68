// The "shimmer_reverb" module and the band-limiting round trip its upper layers are built from.
#include "modules/space/ShimmerReverbModule.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/BufferOps.h"
#include "core/FloatSines.h"
#include "core/RandomDraws.h"
#include "core/WorkerPool.h"
#include "modules/shared/DelayLine.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/PlateTank.h"
#include "modules/shared/WeightedSum.h"

namespace nimbral {
namespace {

constexpr const char* kProgressText = "shimmer_reverb";
constexpr float kTankPreDelayMs = 10.0f;

}  // namespace

RoundTripStream::RoundTripStream(const float* input, int delay, int count, int sampleRate, int factor)
    : input_(input), delay_(std::max(delay, 0)), count_(std::max(count, 0)), factor_(std::max(factor, 1)) {
    if (count_ < 4) {
        mode_ = Mode::Copy;
        return;
    }
    keptCount_ = count_ / factor_;
    if (keptCount_ < 2) {
        mode_ = Mode::Silence;
        return;
    }
    const float rate = static_cast<float>(std::max(sampleRate, 1));
    const float cutoff = std::max(std::min(0.45f / static_cast<float>(factor_) * rate, 0.49f * rate), 200.0f);
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(static_cast<double>(rate), cutoff);
    first_ = JuceBiquad(coefficients);
    second_ = JuceBiquad(coefficients);
    step_ = static_cast<double>(keptCount_ - 1) / static_cast<double>(count_ - 1);
}

float RoundTripStream::next() {
    const int j = produced_++;
    if (mode_ == Mode::Copy) return source(j);
    if (mode_ == Mode::Silence) return 0.0f;
    // Positions in double: in single precision a long render's read positions
    // lose their fraction and the interpolation degrades into steps.
    const double p = static_cast<double>(j) * step_;
    const int t = static_cast<int>(p);
    const float f = static_cast<float>(p - t);
    const int i0 = std::clamp(t, 0, keptCount_ - 1);
    keepUpTo(std::min(i0 + 2, keptCount_ - 1));
    return catmullRom(kept(t - 1), kept(i0), kept(i0 + 1), kept(i0 + 2), f);
}

void RoundTripStream::keepUpTo(int index) {
    while (keptSoFar_ <= index) {
        // Filter the input up to and including the sample this kept value is taken from.
        const int upTo = keptSoFar_ * factor_;
        float y = 0.0f;
        for (; filtered_ <= upTo; ++filtered_) y = second_.process(first_.process(source(filtered_)));
        ring_[static_cast<std::size_t>(keptSoFar_) & kRingMask] = y;
        ++keptSoFar_;
    }
}

float RoundTripStream::kept(int index) const {
    return ring_[static_cast<std::size_t>(std::clamp(index, 0, keptCount_ - 1)) & kRingMask];
}

std::vector<float> resampleRoundTrip(const float* input, int count, int sampleRate, int factor,
                                     const CancelCheck& cancel) {
    const int n = std::max(count, 0);
    std::vector<float> out(static_cast<std::size_t>(n));
    RoundTripStream stream(input, 0, n, sampleRate, factor);
    for (int j = 0; j < n; ++j) {
        cancel.pollAt(j);
        out[static_cast<std::size_t>(j)] = stream.next();
    }
    return out;
}

namespace {

// One plate layer of the shimmer, produced block by block: the pre-delayed input (or its
// band-limited copy) through a plate, an optional slow swell, and an optional shift later
// by whole samples (what is shifted past the end is dropped). What a block needs besides
// the plate itself (its input, band-limited where the layer is, and the sines of the plate's
// modulation and of the swell, which depend on time alone) is prepared ahead of it, so that
// other cores can prepare it while the plates run the block before.
class ShimmerLayer {
public:
    // One block's input and sines: planned in order, prepared by parts, then read by produce.
    struct Ahead {
        int length = 0;
        int firstIndex = 0;
        std::vector<float> input;
        std::vector<double> arguments;
        std::vector<float> modulation;
        std::vector<float> swell;
    };
    // The input is part 0; parts 1 .. kSineParts compute shares of the block.
    static constexpr int kSineParts = 4;
    static constexpr int kParts = kSineParts + 1;

    ShimmerLayer(const float* input, int preDelay, int count, int sampleRate, int factor, float size, float damping)
        : input_(input), preDelay_(preDelay) {
        if (factor > 1) resampled_.emplace(input, preDelay, count, sampleRate, factor);
        tank_.prepare(sampleRate, size, damping, kTankPreDelayMs);
    }
    void swell(float depth, double omega) {
        swellDepth_ = depth;
        swellOmega_ = omega;
    }
    void shiftLater(int delay, int count) {
        if (delay > 0 && delay < count) ring_.assign(static_cast<std::size_t>(delay), 0.0f);
    }

    // Moves the plate's modulation on by the next block's length (in order, block after block).
    void plan(Ahead& block, int length) {
        block.length = std::max(length, 0);
        block.firstIndex = planned_;
        planned_ += block.length;
        const std::size_t values = static_cast<std::size_t>(block.length) * PlateTank::kModulations;
        block.arguments.resize(values);
        block.modulation.resize(values);
        block.swell.resize(swellDepth_ > 0.0f ? static_cast<std::size_t>(block.length) : 0);
        block.input.resize(static_cast<std::size_t>(block.length));
        tank_.nextModulationArguments(block.arguments.data(), block.length);
    }

    // One of kParts parts of a planned block; the parts may run at once, and each part
    // follows the same part of the block before.
    void prepare(Ahead& block, int part) {
        if (part == 0) {
            for (int i = 0; i < block.length; ++i) {
                const int index = block.firstIndex + i;
                block.input[static_cast<std::size_t>(i)] =
                    resampled_ ? resampled_->next() : (index >= preDelay_ ? input_[index - preDelay_] : 0.0f);
            }
            return;
        }
        --part;
        const std::size_t values = block.modulation.size();
        const std::size_t first = values * part / kSineParts;
        sinesAsFloat(block.arguments.data() + first, block.modulation.data() + first,
                     values * (part + 1) / kSineParts - first, PlateTank::kModulations);
        const std::size_t swells = block.swell.size();
        constexpr std::size_t kChunk = 256;
        double angles[kChunk];
        for (std::size_t i = swells * part / kSineParts, end = swells * (part + 1) / kSineParts; i < end; i += kChunk) {
            const std::size_t length = std::min(kChunk, end - i);
            for (std::size_t k = 0; k < length; ++k)
                angles[k] = (block.firstIndex + static_cast<int>(i + k)) * swellOmega_;
            sinesAsFloat(angles, block.swell.data() + i, length);
        }
    }

    void produce(float* out, const Ahead& block) {
        for (int i = 0; i < block.length; ++i) {
            const float x = block.input[static_cast<std::size_t>(i)];
            const auto [left, right] = tank_.processModulated(
                x, block.modulation.data() + static_cast<std::size_t>(i) * PlateTank::kModulations);
            float w = (left + right) * 0.5f;
            if (swellDepth_ > 0.0f) w *= 1.0f + swellDepth_ * block.swell[static_cast<std::size_t>(i)];
            if (!ring_.empty()) {
                std::swap(w, ring_[ringAt_]);
                if (++ringAt_ == ring_.size()) ringAt_ = 0;
            }
            out[i] = w;
        }
    }

private:
    const float* input_;
    int preDelay_;
    std::optional<RoundTripStream> resampled_;
    PlateTank tank_;
    float swellDepth_ = 0.0f;
    double swellOmega_ = 0.0;
    std::vector<float> ring_;
    std::size_t ringAt_ = 0;
    int planned_ = 0;
};

}  // namespace

SampleBuffer ShimmerReverbModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                          std::mt19937& rng, ModuleProgress progress) {
    const int n = std::max(count, 0);
    const float decay = resolveParam("decay", context, 0.7f, 0.92f, rng);
    float amount = resolveParam("shimmer_amount", context, 0.3f, 0.7f, rng);
    const float damping = resolveParam("damping", context, 0.3f, 0.7f, rng);
    float wet = resolveParam("wet", context, 0.5f, 0.9f, rng);
    const float preDelayMs = resolveParam("pre_delay_ms", context, 20.0f, 80.0f, rng);
    const float modRate = limitLfoRate(resolveParam("modulation_rate", context, 0.05f, 0.3f, rng));
    float modDepth = resolveParam("modulation_depth", context, 0.0f, 0.15f, rng);
    reportProgress(progress, 0.0f, kProgressText);

    // The layer weights, the wet share and the swell's depth are used as given; the tank itself limits
    // the damping to what it runs stably.
    amount = limitAmount(amount);
    wet = limitAmount(wet);
    modDepth = limitAmount(modDepth);
    const float size1 = std::clamp((decay - 0.7f) * 1.8181815f + 0.55f, 0.4f, 0.95f);
    const float size2 = std::min(size1 + 0.03f, 0.95f);
    const float size3 = std::clamp(size1 * 0.85f, 0.4f, 0.9f);
    const float damping3 = std::min(damping + 0.15f, 0.95f);

    // A negative pre-delay means none.
    const int preDelay =
        static_cast<int>(truncSaturated(static_cast<double>(static_cast<float>(sampleRate) * preDelayMs * 0.001f), 0, n));

    // The three layers stream side by side, each on its own core, a block at a time;
    // only the mix is kept at full length.
    ShimmerLayer layer1(input, preDelay, n, sampleRate, 1, size1, damping);
    ShimmerLayer layer2(input, preDelay, n, sampleRate, 2, size2, damping);
    ShimmerLayer layer3(input, preDelay, n, sampleRate, 4, size3, damping3);
    // Double-precision time keeps the slow sine smooth on long renders.
    if (modDepth > 0.001f) layer2.swell(modDepth, static_cast<double>(modRate) * 6.283185307179586 / std::max(sampleRate, 1));
    layer2.shiftLater(static_cast<int>(static_cast<float>(sampleRate) * 0.02f), n);
    layer3.shiftLater(static_cast<int>(static_cast<float>(sampleRate) * 0.03f), n);
    ShimmerLayer* layers[3] = {&layer1, &layer2, &layer3};

    ScopedSampleBuffer result(makeSampleBuffer(nullptr, n));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    float* mix = out.data;
    const float w1 = 1.0f - 0.7f * amount;
    const float w2 = 0.5f * amount;
    const float w3 = 0.2f * amount;
    // The reports keep their fixed sequence, now spread over the blocks as they pass.
    constexpr float kMilestones[] = {0.1f, 0.3f, 0.45f, 0.5f, 0.7f, 0.85f};
    std::size_t reported = 0;
    const auto reportUpTo = [&](float share) {
        for (; reported < std::size(kMilestones) && kMilestones[reported] <= share; ++reported)
            reportProgress(progress, kMilestones[reported], kProgressText);
    };
    constexpr int kBlock = 16384;
    constexpr int kLayers = 3;
    constexpr int kAheadTasks = kLayers * ShimmerLayer::kParts;
    std::vector<float> blocks(kLayers * static_cast<std::size_t>(kBlock));
    // Two blocks ahead per layer: the plates read one while the other is prepared.
    ShimmerLayer::Ahead ahead[2][kLayers];
    const auto planBlock = [&](int slot, int from) {
        for (int l = 0; l < kLayers; ++l) layers[l]->plan(ahead[slot][l], std::min(kBlock, n - from));
    };
    const auto prepareTask = [&](int slot, int task) {
        const int l = task / ShimmerLayer::kParts;
        layers[l]->prepare(ahead[slot][l], task % ShimmerLayer::kParts);
    };
    planBlock(0, 0);
    parallelFor(kAheadTasks, [&](int task) { prepareTask(0, task); });
    for (int start = 0, slot = 0; start < n; start += kBlock, slot ^= 1) {
        context.cancel.poll();
        const int length = std::min(kBlock, n - start);
        const bool more = start + kBlock < n;
        if (more) planBlock(slot ^ 1, start + kBlock);
        parallelFor(kLayers + (more ? kAheadTasks : 0), [&](int task) {
            if (task < kLayers)
                layers[task]->produce(blocks.data() + static_cast<std::size_t>(task) * kBlock, ahead[slot][task]);
            else
                prepareTask(slot ^ 1, task - kLayers);
        });
        const float* a = blocks.data();
        const float* b = a + kBlock;
        const float* c = b + kBlock;
        for (int i = 0; i < length; ++i) mix[start + i] = w1 * a[i] + w2 * b[i] + w3 * c[i];
        reportUpTo(static_cast<float>(start + length) / static_cast<float>(n));
    }
    reportUpTo(1.0f);
    const float mixPeak = computePeak(mix, n);
    if (mixPeak > 0.95f) scaleBuffer(mix, n, 0.9f / mixPeak);
    weightedSum(input, 1.0f - wet, mix, wet, mix, n);
    reportProgress(progress, 1.0f, kProgressText);
    return result.release();

}

}  // namespace nimbral
