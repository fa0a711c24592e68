// Cuts the channel into slices and repeats some of them (reversed, decaying, crossfaded) at random.
#include "modules/rhythm/StutterModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr int kMaxRepeats = 64;
constexpr std::int64_t kMaxSliceSamples = std::int64_t{1} << 40;

// Appends into a fixed-capacity result: the output stops at its capacity, so a
// long channel with many repeats cannot grow to several times its length.
class BoundedOutput {
public:
    explicit BoundedOutput(std::int64_t capacity)
        : buffer_(makeSampleBuffer(nullptr, static_cast<int>(capacity))), capacity_(capacity) {}

    bool full() const { return size_ >= capacity_; }
    bool truncated() const { return truncated_; }
    std::int64_t size() const { return size_; }
    float* data() { return buffer_.data; }

    void append(const float* samples, std::int64_t count) {
        const std::int64_t take = std::min(count, capacity_ - size_);
        if (take < count) truncated_ = true;
        if (take <= 0) return;
        std::memcpy(buffer_.data + size_, samples, static_cast<std::size_t>(take) * sizeof(float));
        size_ += take;
    }

    // Adds samples onto the last count samples already written.
    void overlapAdd(const float* samples, std::int64_t count) {
        float* tail = buffer_.data + (size_ - count);
        for (std::int64_t i = 0; i < count; ++i) tail[i] += samples[i];
    }

    SampleBuffer release(int sampleRate) {
        SampleBuffer out = buffer_;
        out.sampleCount = static_cast<int>(size_);
        out.sampleRate = sampleRate;
        buffer_ = {};
        return out;
    }

    ~BoundedOutput() { freeSampleBuffer(buffer_); }
    BoundedOutput(const BoundedOutput&) = delete;
    BoundedOutput& operator=(const BoundedOutput&) = delete;

private:
    SampleBuffer buffer_;
    std::int64_t capacity_;
    std::int64_t size_ = 0;
    bool truncated_ = false;
};

}  // namespace

SampleBuffer StutterModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                    std::mt19937& rng, ModuleProgress progress) {
    const float sliceMs = resolveParam("slice_ms", context, 20.0f, 200.0f, rng);
    const float probability = resolveParam("probability", context, 0.1f, 0.5f, rng);
    const int rawRepeats = truncParam(resolveParam("repeats", context, 2.0f, 8.0f, rng));
    const float reverseProbability = resolveParam("reverse_prob", context, 0.0f, 0.5f, rng);
    const float rawDecay = resolveParam("decay", context, 0.0f, 0.5f, rng);
    const int mode = truncParam(resolveParam("mode", context, 0.0f, 2.0f, rng));
    reportProgress(progress, 0.0f, "stutter");

    if (count <= 0 || input == nullptr || sampleRate <= 0) {
        reportProgress(progress, 1.0f, "stutter");
        return emptyResult(sampleRate);
    }

    // Fewer than two copies has no meaning and the copy-count draw needs
    // lo <= hi; huge counts only repeat one slice past any useful length.
    const int repeats = std::clamp(rawRepeats, 2, kMaxRepeats);
    const float decay = limitTo(rawDecay, 0.0f, 1.0f);

    const std::int64_t n = count;
    const float sr = static_cast<float>(sampleRate);
    const std::int64_t base =
        std::max<std::int64_t>(10, truncSaturated(sr * sliceMs * 0.001f, 0, kMaxSliceSamples));
    int edgeFade = static_cast<int>(sr * 0.002f);
    if (edgeFade < 5) edgeFade = 4;

    // The chain trims any step's output to 1.5 x its target; an input that
    // already spans the render would otherwise grow to ~4.5 x before that trim.
    const std::int64_t capacity = std::min<std::int64_t>(n + n / 2, 2147483647);
    BoundedOutput output(capacity);
    std::vector<float> copy;

    std::int64_t pos = 0;
    while (pos < n && !output.full()) {
        context.cancel.poll();
        std::int64_t length = base;
        if (mode == 1) {
            length = truncSaturated((unitDraw(rng) + 0.5f) * static_cast<float>(base), 0, kMaxSliceSamples);
        } else if (mode != 0) {
            static constexpr float kFactors[] = {0.5f, 1.0f, 1.0f, 2.0f};
            length = truncSaturated(static_cast<float>(base) * kFactors[rng() >> 30], 0, kMaxSliceSamples);
        }
        length = std::max<std::int64_t>(length, 1);
        const std::int64_t end = std::min(n, pos + length);
        const std::int64_t len = end - pos;
        if (len < 1) break;

        if (unitDraw(rng) >= probability || len <= 10) {
            output.append(input + pos, len);
            pos = end;
            continue;
        }

        const int copies = mode == 2 ? repeats : uniformIntDraw(rng, 2, repeats);
        const std::int64_t fade = std::min<std::int64_t>(len / 4, edgeFade);
        for (int k = 0; k < copies && !output.full(); ++k) {
            copy.assign(input + pos, input + end);
            if (unitDraw(rng) < reverseProbability) std::reverse(copy.begin(), copy.end());
            if (decay > 0.01f && k > 0) {
                const float gain = std::pow(1.0f - decay, static_cast<float>(k));
                for (float& v : copy) v *= gain;
            }
            for (std::int64_t i = 0; i < fade; ++i) {
                const float w = (1.0f - std::cos(static_cast<float>(i) * 3.1415927f / static_cast<float>(fade))) * 0.5f;
                copy[static_cast<std::size_t>(i)] *= w;
                copy[static_cast<std::size_t>(len - 1 - i)] *= w;
            }
            if (k > 0 && output.size() >= fade && fade > 0) {
                output.overlapAdd(copy.data(), fade);
                output.append(copy.data() + fade, len - fade);
            } else {
                output.append(copy.data(), len);
            }
        }
        pos = end;
    }

    if (output.truncated()) {
        // Cut short: fade the last samples out rather than stop on a click.
        const std::int64_t fade = std::min<std::int64_t>(edgeFade, output.size());
        float* tail = output.data() + (output.size() - fade);
        for (std::int64_t i = 0; i < fade; ++i) tail[i] *= 1.0f - static_cast<float>(i + 1) / static_cast<float>(fade);
    }

    SampleBuffer out = output.release(sampleRate);
    reportProgress(progress, 1.0f, "stutter");
    return guardedResult(out, 0.95f, 0.95f);
}

}  // namespace nimbral
