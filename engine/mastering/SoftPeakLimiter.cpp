// The limiter's gain is one in-order recurrence over the whole render. It is worked out in two
// passes on every core with exactly the results of one pass in order. First the gain entering
// every chunk of the channels is found by walking the chunks in speculative pieces, reading the
// channels only. Then every chunk is limited on its own from its entering gain; the look-ahead
// past a chunk was kept before any chunk was changed.
#include "engine/mastering/SoftPeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/BufferOps.h"
#include "core/SpeculativeWalk.h"
#include "core/WorkerPool.h"
#include "engine/mastering/RestingGain.h"
#include "engine/ChainConditioning.h"

namespace nimbral {
namespace {

constexpr long long kChunk = 1 << 16;
constexpr float kAppliedBelow = 0.9999f;  // gains closer to 1 leave the samples as they are
constexpr int kWarmChunks = 3;            // a guess is walked over this many chunks before its own

struct Gain {
    float value;
};

struct Scratch {
    std::vector<float> linked, prefix, suffix;
};

class Limiter {
public:
    Limiter(const std::vector<float*>& channels, int count, int rate)
        : channels_(channels),
          count_(count),
          h_(std::max(rate / 200, 1)),
          window_(static_cast<long long>(h_) + 1),
          attack_(std::exp(-999.99994f / static_cast<float>(rate))),
          release_(std::exp(-3.3333333f / static_cast<float>(rate))) {}

    int chunks() const { return static_cast<int>((count_ + kChunk - 1) / kChunk); }
    int lookAhead() const { return h_; }
    float release() const { return release_; }
    long long start(int chunk) const { return chunk * kChunk; }
    long long end(int chunk) const { return std::min<long long>(count_, start(chunk) + kChunk); }
    // The chunk and the look-ahead past it.
    long long span(int chunk) const { return std::min<long long>(count_, end(chunk) + h_) - start(chunk); }

    // Entered at full gain, a chunk whose samples and look-ahead all stay under the ceiling
    // leaves every sample as it is and the gain at exactly 1.
    bool quiet(int chunk) const {
        return !(computePeakAcross(channels_, start(chunk), static_cast<int>(span(chunk))) > kCeilingGain);
    }

    float loudestAt(long long i) const {
        float a = 0.0f;
        for (const float* ch : channels_) a = std::max(a, std::fabs(ch[i]));
        return a;
    }

    // The look-ahead past a chunk, as the channels stand.
    void keepTail(int chunk, float* tail) const {
        for (long long i = end(chunk); i < start(chunk) + span(chunk); ++i) tail[i - end(chunk)] = loudestAt(i);
    }

    // The loudest sample of any channel over the chunk and its look-ahead; the look-ahead
    // from tail when given.
    void link(int chunk, Scratch& scratch, const float* tail) const {
        const long long len = span(chunk), own = end(chunk) - start(chunk);
        scratch.linked.resize(static_cast<std::size_t>(len));
        for (long long k = 0; k < len; ++k)
            scratch.linked[static_cast<std::size_t>(k)] = tail != nullptr && k >= own ? tail[k - own] : loudestAt(start(chunk) + k);
    }

    // Walks a linked chunk from gain v and returns the gain after it; take(sample, gain) gets
    // every gain that is applied. The look-ahead maxima come from prefix and suffix maxima over
    // blocks, which needs no per-sample queue.
    template <class Take>
    float walk(int chunk, float v, Scratch& scratch, Take&& take) const {
        const long long len = span(chunk), own = end(chunk) - start(chunk);
        const std::vector<float>& linked = scratch.linked;
        std::vector<float>& prefix = scratch.prefix;
        std::vector<float>& suffix = scratch.suffix;
        prefix.resize(static_cast<std::size_t>(len));
        suffix.resize(static_cast<std::size_t>(len));
        for (long long b = 0; b < len; b += window_) {
            const long long last = std::min(b + window_, len) - 1;
            prefix[static_cast<std::size_t>(b)] = linked[static_cast<std::size_t>(b)];
            for (long long k = b + 1; k <= last; ++k)
                prefix[static_cast<std::size_t>(k)] = std::max(prefix[static_cast<std::size_t>(k - 1)], linked[static_cast<std::size_t>(k)]);
            suffix[static_cast<std::size_t>(last)] = linked[static_cast<std::size_t>(last)];
            for (long long k = last - 1; k >= b; --k)
                suffix[static_cast<std::size_t>(k)] = std::max(suffix[static_cast<std::size_t>(k + 1)], linked[static_cast<std::size_t>(k)]);
        }
        // s lies at r in block `block`. The window from s ends in the same block only when s
        // starts a block, or when it is cut short by the end and s lies in the last block.
        const long long lastBlock = (len - 1) / window_;
        long long block = 0, r = 0;
        for (long long s = 0; s < own; ++s) {
            const long long e = std::min(s + h_, len - 1);
            const bool sameBlock = e == s + h_ ? r == 0 : block == lastBlock;
            if (++r == window_) {
                r = 0;
                ++block;
            }
            const float d = sameBlock ? suffix[static_cast<std::size_t>(s)]
                                      : std::max(suffix[static_cast<std::size_t>(s)], prefix[static_cast<std::size_t>(e)]);
            const float c = d > kCeilingGain ? kCeilingGain / d : 1.0f;
            const float k = c >= v ? release_ : attack_;
            v = c + (v - c) * k;
            if (v < kAppliedBelow) take(start(chunk) + s, v);
        }
        return v;
    }

    const std::vector<float*>& channels() const { return channels_; }

private:
    const std::vector<float*>& channels_;
    long long count_;
    int h_;
    long long window_;
    float attack_, release_;
};

}  // namespace

float applySoftPeakLimiter(const std::vector<float*>& channels, int count, int sampleRate, const CancelCheck& cancel) {
    if (count <= 0 || channels.empty()) return 1.0f;
    const Limiter limiter(channels, count, sampleRate);
    const int chunks = limiter.chunks();
    const auto h = static_cast<std::size_t>(limiter.lookAhead());
    ScratchShelf<Scratch> shelf([] { return std::make_unique<Scratch>(); });

    // What does not depend on the gain, while the channels are as they came.
    std::vector<unsigned char> quiet(static_cast<std::size_t>(chunks));
    std::vector<float> tails(static_cast<std::size_t>(chunks) * h);
    parallelFor(chunks, [&](int chunk) {
        cancel.poll();
        quiet[static_cast<std::size_t>(chunk)] = limiter.quiet(chunk) ? 1 : 0;
        limiter.keepTail(chunk, tails.data() + static_cast<std::size_t>(chunk) * h);
    });
    const int firstLoud = static_cast<int>(std::find(quiet.begin(), quiet.end(), 0) - quiet.begin());

    // The gain entering every chunk. A quiet chunk entered at 1, or where a release comes to
    // rest, leaves the gain where it was: a release from there steps back onto the same gain.
    const float rest = restingGain(limiter.release());
    const auto unmoved = [&](int chunk, float gain) {
        return quiet[static_cast<std::size_t>(chunk)] != 0 && (gain == 1.0f || gain == rest);
    };
    std::vector<float> entering(static_cast<std::size_t>(chunks), 1.0f);
    const auto walkChunks = [&](Gain& gain, int first, int last, bool write) {
        shelf.with([&](Scratch& scratch) {
            for (int chunk = first; chunk < last; ++chunk) {
                cancel.poll();
                if (write) entering[static_cast<std::size_t>(chunk)] = gain.value;
                if (unmoved(chunk, gain.value)) continue;
                limiter.link(chunk, scratch, nullptr);
                gain.value = limiter.walk(chunk, gain.value, scratch, [](long long, float) {});
            }
        });
    };
    // Until the first loud chunk the gain is exactly 1; after it, a quiet stretch leaves it at rest.
    const auto guess = [&](int chunk) {
        const int from = std::max(0, chunk - kWarmChunks);
        Gain gain{from <= firstLoud ? 1.0f : rest};
        walkChunks(gain, from, chunk, false);
        return gain;
    };
    walkInSpeculativePieces(Gain{1.0f}, 0, chunks, walkChunks, guess, 4, 1, renderWorkerCount() + 1,
                            SpeculativeWrites::Apart);

    // Every chunk limited from its entering gain.
    std::vector<float> lowest(static_cast<std::size_t>(chunks), 1.0f);
    parallelFor(chunks, [&](int chunk) {
        cancel.poll();
        const float gain = entering[static_cast<std::size_t>(chunk)];
        if (unmoved(chunk, gain)) {
            // Every sample of the chunk takes that same gain, where it is low enough to apply.
            if (gain < kAppliedBelow) {
                for (float* ch : limiter.channels())
                    for (long long i = limiter.start(chunk); i < limiter.end(chunk); ++i) ch[i] *= gain;
                lowest[static_cast<std::size_t>(chunk)] = gain;
            }
            return;
        }
        float low = 1.0f;  // kept local: neighbouring chunks' entries share cache lines
        shelf.with([&](Scratch& scratch) {
            limiter.link(chunk, scratch, tails.data() + static_cast<std::size_t>(chunk) * h);
            limiter.walk(chunk, gain, scratch, [&](long long i, float v) {
                for (float* ch : limiter.channels()) ch[i] *= v;
                low = std::min(low, v);
            });
        });
        lowest[static_cast<std::size_t>(chunk)] = low;
    });
    return *std::min_element(lowest.begin(), lowest.end());
}

}  // namespace nimbral
