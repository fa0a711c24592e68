// Cuts the channel into slices and repeats some of them (reversed, decaying, crossfaded) at random;
// the output is the whole input with the repeats it made.
#include "modules/rhythm/StutterModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr std::int64_t kMaxSliceSamples = std::int64_t{1} << 40;
// No module makes more than 30 minutes of sound from an input shorter than that (the
// stretches stop there too); repeats stop short of it, so the whole input always fits.
constexpr std::int64_t kMaxOutputSeconds = 1800;

struct StutterSettings {
    float probability;
    int repeats;
    float reverseProbability;
    float decay;
    int mode;
    std::int64_t base;      // slice length in samples
    std::int64_t edgeFade;  // longest fade at a copy's edges
    std::int64_t capacity;  // longest output
    std::int64_t made;      // samples of the output made: all of it, or what the chain keeps
};

// The walk's output length only: the draws and lengths of a walk without its samples.
class OutputLength {
public:
    std::int64_t size() const { return size_; }
    void plain(const float*, std::int64_t length) { size_ += length; }
    void copy(const float*, std::int64_t length, int k, bool, float, std::int64_t fade) {
        size_ += k > 0 && size_ >= fade && fade > 0 ? length - fade : length;
    }

private:
    std::int64_t size_ = 0;
};

// The walk's samples, into a result allocated for the length a first walk found. Samples past
// the allocation (the part of the output that is not made) are dropped.
class OutputSamples {
public:
    explicit OutputSamples(std::int64_t length)
        : buffer_(makeSampleBuffer(nullptr, static_cast<int>(length))), made_(length) {}
    ~OutputSamples() { freeSampleBuffer(buffer_); }
    OutputSamples(const OutputSamples&) = delete;
    OutputSamples& operator=(const OutputSamples&) = delete;

    std::int64_t size() const { return size_; }

    void plain(const float* slice, std::int64_t length) {
        const std::int64_t written = std::clamp<std::int64_t>(made_ - size_, 0, length);
        if (written > 0) std::memcpy(buffer_.data + size_, slice, static_cast<std::size_t>(written) * sizeof(float));
        size_ += length;
    }

    // Copy k of a slice: reversed, decayed and faded at both edges; the copies after
    // the first are crossfaded onto the end of the one before.
    void copy(const float* slice, std::int64_t length, int k, bool reversed, float decay, std::int64_t fade) {
        scratch_.assign(slice, slice + length);
        if (reversed) std::reverse(scratch_.begin(), scratch_.end());
        if (decay > 0.01f && k > 0) {
            const float gain = std::pow(1.0f - decay, static_cast<float>(k));
            for (float& v : scratch_) v *= gain;
        }
        for (std::int64_t i = 0; i < fade; ++i) {
            const float w = (1.0f - std::cos(static_cast<float>(i) * 3.1415927f / static_cast<float>(fade))) * 0.5f;
            scratch_[static_cast<std::size_t>(i)] *= w;
            scratch_[static_cast<std::size_t>(length - 1 - i)] *= w;
        }
        if (k > 0 && size_ >= fade && fade > 0) {
            const std::int64_t from = size_ - fade;
            const std::int64_t overlapped = std::clamp<std::int64_t>(made_ - from, 0, fade);
            for (std::int64_t i = 0; i < overlapped; ++i)
                buffer_.data[from + i] += scratch_[static_cast<std::size_t>(i)];
            plain(scratch_.data() + fade, length - fade);
        } else {
            plain(scratch_.data(), length);
        }
    }

    SampleBuffer release(int sampleRate) {
        SampleBuffer out = buffer_;
        out.sampleCount = static_cast<int>(std::min(size_, made_));
        out.sampleRate = sampleRate;
        buffer_ = {};
        return out;
    }

private:
    SampleBuffer buffer_;
    std::int64_t made_;
    std::int64_t size_ = 0;
    std::vector<float> scratch_;
};

// Walks the input slice by slice to its end, drawing from rng, and hands every slice or
// copy to output. A slice gets only as many copies as leave room for the rest of the
// input within the capacity; one that has room for no second copy passes unchanged.
// The walk ends early once nothing it could still hand over reaches the samples made: a
// copy's crossfade reaches back at most the edge fade.
template <class Output>
void walkSlices(const float* input, std::int64_t n, const StutterSettings& s, std::mt19937& rng, Output& output,
                const CancelCheck& cancel) {
    const std::int64_t enough = s.made + s.edgeFade;
    std::int64_t pos = 0;
    while (pos < n && output.size() < enough) {
        cancel.poll();
        std::int64_t length = s.base;
        if (s.mode == 1) {
            length = truncSaturated((unitDraw(rng) + 0.5f) * static_cast<float>(s.base), 0, kMaxSliceSamples);
        } else if (s.mode != 0) {
            static constexpr float kFactors[] = {0.5f, 1.0f, 1.0f, 2.0f};
            length = truncSaturated(static_cast<float>(s.base) * kFactors[rng() >> 30], 0, kMaxSliceSamples);
        }
        length = std::max<std::int64_t>(length, 1);
        const std::int64_t end = std::min(n, pos + length);
        const std::int64_t len = end - pos;
        if (len < 1) break;

        if (unitDraw(rng) >= s.probability || len <= 10) {
            output.plain(input + pos, len);
            pos = end;
            continue;
        }

        const int drawn = s.mode == 2 ? s.repeats : uniformIntDraw(rng, 2, s.repeats);
        // Every copy after the first overlaps the one before by the fade (len > 10, so the fade is at least 2).
        const std::int64_t fade = std::min<std::int64_t>(len / 4, s.edgeFade);
        const std::int64_t room = s.capacity - output.size() - len - (n - end);
        const int copies = static_cast<int>(std::min<std::int64_t>(drawn, 1 + room / (len - fade)));
        if (copies < 2) {
            output.plain(input + pos, len);
            pos = end;
            continue;
        }
        for (int k = 0; k < copies && output.size() < enough; ++k) {
            const bool reversed = unitDraw(rng) < s.reverseProbability;
            output.copy(input + pos, len, k, reversed, s.decay, fade);
        }
        pos = end;
    }
}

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

    // Fewer than two copies has no meaning and the copy-count draw needs lo <= hi. Any larger count
    // is used as given: the output's capacity bounds how many copies are made. Past a decay of 2 each
    // copy is louder than the one before by |1 - decay|, which a long run of copies takes past float
    // range.
    const int repeats = std::max(rawRepeats, 2);
    const float decay = limitTo(rawDecay, std::numeric_limits<float>::lowest(), 2.0f);

    const std::int64_t n = count;
    const float sr = static_cast<float>(sampleRate);
    StutterSettings settings{probability, repeats, reverseProbability, decay, mode, 0, 0, 0, 0};
    settings.base = std::max<std::int64_t>(10, truncSaturated(sr * sliceMs * 0.001f, 0, kMaxSliceSamples));
    settings.edgeFade = static_cast<int>(sr * 0.002f);
    if (settings.edgeFade < 5) settings.edgeFade = 4;
    settings.capacity = std::min<std::int64_t>(std::max<std::int64_t>(n, kMaxOutputSeconds * sampleRate), 2147483647);
    // Repeats make the output as long as the capacity allows; only what the chain keeps of it is
    // made, so memory and time follow the render's length rather than the repeat count.
    settings.made = keptOutputLength(context, settings.capacity);

    // The draws do not depend on the samples: a first walk on a copy of the generator
    // finds the output's length, so the result is allocated once at its size.
    std::mt19937 planning = rng;
    OutputLength planned;
    walkSlices(input, n, settings, planning, planned, context.cancel);
    OutputSamples output(std::min(planned.size(), settings.made));
    walkSlices(input, n, settings, rng, output, context.cancel);

    SampleBuffer out = output.release(sampleRate);
    reportProgress(progress, 1.0f, "stutter");
    return guardedResult(out, 0.95f, 0.95f);
}

}  // namespace nimbral
