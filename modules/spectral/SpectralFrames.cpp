// Windows, smoothing filters, fractal noise and page-backed scratch for the spectral modules.
#include "modules/spectral/SpectralFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/RandomDraws.h"
#include "core/WorkerPool.h"

namespace nimbral::spectral {

// Supplies the numeric steps of a short-time Fourier effect and the memory its tables live in. A
// module windows its frames with the pair, smooths magnitudes along bins or time, overlap-adds,
// and divides by what OverlapWeights computes; that object needs the same windows, hop and frame
// count as the overlap-add, or the level comes out wrong. The smoothers and level helpers work in
// place and keep no state between calls.
WindowPair makeHannWindowPair(int n) {
    WindowPair pair;
    const std::size_t size = static_cast<std::size_t>(std::max(n, 0));
    pair.analysis.resize(size);
    pair.synthesis.resize(size);
    // Dividing by n rather than n - 1 makes the window periodic: n = 4 gives 0, 0.5, 1, 0.5.
    const double step = 2.0 * std::numbers::pi / static_cast<double>(std::max(n, 1));
    for (std::size_t i = 0; i < size; ++i) {
        const float w = static_cast<float>(0.5 * (1.0 - std::cos(step * static_cast<double>(i))));
        pair.analysis[i] = w;
        pair.synthesis[i] = std::sqrt(w);
    }
    return pair;
}

// Each value is pulled towards its already smoothed neighbour, forward and then backward so that
// the delays cancel. At strength 1, a = b = 0.5 and {0, 4, 0} becomes {0, 2, 1} going forward and
// {0.75, 1.5, 1} coming back, which ends the first pass. a + b = 1 keeps a constant run unchanged.
void smoothStrided(float* base, int count, std::size_t stride, float strength) {
    // Written as a negated comparison so that a NaN strength also returns here.
    if (!(strength >= 0.1f) || count <= 2) return;
    const float a = 1.0f / (strength + 1.0f);
    const float b = 1.0f - a;
    const std::size_t n = static_cast<std::size_t>(count);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 1; i < n; ++i) base[i * stride] = b * base[(i - 1) * stride] + a * base[i * stride];
        for (std::size_t i = n - 1; i-- > 0;) base[i * stride] = b * base[(i + 1) * stride] + a * base[i * stride];
    }
}

// A row is computed from the finished row next to it, so the row order is fixed, while the columns
// are independent of each other.
void smoothColumns(float* table, int rows, int columns, float strength, const CancelCheck& cancel) {
    if (!(strength >= 0.1f) || rows <= 2 || columns <= 0) return;
    const float a = 1.0f / (strength + 1.0f);
    const float b = 1.0f - a;
    const std::size_t width = static_cast<std::size_t>(columns);
    const std::size_t n = static_cast<std::size_t>(rows);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 1; i < n; ++i) {
            cancel.poll();
            const float* prev = table + (i - 1) * width;
            float* row = table + i * width;
            for (std::size_t c = 0; c < width; ++c) row[c] = b * prev[c] + a * row[c];
        }
        for (std::size_t i = n - 1; i-- > 0;) {
            cancel.poll();
            const float* next = table + (i + 1) * width;
            float* row = table + i * width;
            for (std::size_t c = 0; c < width; ++c) row[c] = b * next[c] + a * row[c];
        }
    }
}

// Columns never read each other, so slices can run at once without sharing a cell: 1025 columns
// make nine slices, the last with a single column. The forward and backward sweeps are separate
// parallelFor calls, because going backward needs the slice's forward results down to the last
// row.
void smoothColumnsInParallel(float* table, int rows, int columns, float strength, const CancelCheck& cancel) {
    if (!(strength >= 0.1f) || rows <= 2 || columns <= 0) return;
    constexpr int kSliceColumns = 128;
    const int slices = (columns + kSliceColumns - 1) / kSliceColumns;
    const float a = 1.0f / (strength + 1.0f);
    const float b = 1.0f - a;
    const std::size_t width = static_cast<std::size_t>(columns);
    const std::size_t n = static_cast<std::size_t>(rows);
    for (int pass = 0; pass < 2; ++pass) {
        cancel.poll();
        parallelFor(slices, [&](int slice) {
            const std::size_t first = static_cast<std::size_t>(slice) * kSliceColumns;
            const std::size_t last = std::min(width, first + kSliceColumns);
            for (std::size_t i = 1; i < n; ++i) {
                const float* prev = table + (i - 1) * width;
                float* row = table + i * width;
                for (std::size_t c = first; c < last; ++c) row[c] = b * prev[c] + a * row[c];
            }
        });
        cancel.poll();
        parallelFor(slices, [&](int slice) {
            const std::size_t first = static_cast<std::size_t>(slice) * kSliceColumns;
            const std::size_t last = std::min(width, first + kSliceColumns);
            for (std::size_t i = n - 1; i-- > 0;) {
                const float* next = table + (i + 1) * width;
                float* row = table + i * width;
                for (std::size_t c = first; c < last; ++c) row[c] = b * next[c] + a * row[c];
            }
        });
    }
}

namespace {

std::vector<float> windowProducts(const WindowPair& windows) {
    std::vector<float> products(windows.analysis.size());
    for (std::size_t i = 0; i < products.size(); ++i) products[i] = windows.analysis[i] * windows.synthesis[i];
    return products;
}

}  // namespace

OverlapWeights::OverlapWeights(const WindowPair& windows, int hop, int frames, std::size_t limit)
    : OverlapWeights(windowProducts(windows), hop, frames, limit) {}

OverlapWeights::OverlapWeights(std::vector<float> products, int hop, int frames, std::size_t limit)
    : products_(std::move(products)),
      hop_(static_cast<std::size_t>(std::max(hop, 1))),
      frames_(static_cast<std::size_t>(std::max(frames, 0))),
      limit_(limit) {}

// Finds the covering frames directly. For window length 4096, hop 1024 and p = 5000, the first is
// 904 / 1024 + 1 = 1 and the last 5000 / 1024 = 4. These bounds keep p - f * hop_ inside
// products_.
void OverlapWeights::fill(float* out, std::size_t from, int count) const {
    const std::size_t size = products_.size();
    for (int k = 0; k < count; ++k) {
        const std::size_t p = from + static_cast<std::size_t>(k);
        float w = 0.0f;
        // With no frames, frames_ - 1 would wrap around to a huge value.
        if (frames_ > 0) {
            const std::size_t last = std::min(frames_ - 1, p / hop_);
            std::size_t f = p >= size ? (p - size) / hop_ + 1 : 0;
            for (; f <= last; ++f) w += products_[p - f * hop_];
        }
        out[k] = w;
    }
}

// Blocks run in parallel, each with its own weights and its own slot in peaks, so no locking is
// needed; the slots are reduced afterwards.
float OverlapWeights::peak() const {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    const int blocks = static_cast<int>((limit_ + kBlock - 1) / kBlock);
    std::vector<float> peaks(static_cast<std::size_t>(blocks), 0.0f);
    parallelFor(blocks, [&](int b) {
        const std::size_t from = static_cast<std::size_t>(b) * kBlock;
        const int count = static_cast<int>(std::min(kBlock, limit_ - from));
        std::vector<float> weights(static_cast<std::size_t>(count));
        fill(weights.data(), from, count);
        peaks[static_cast<std::size_t>(b)] = peakAbs(weights.data(), weights.size());
    });
    return peakAbs(peaks.data(), peaks.size());
}

void smoothAcrossBins(float* values, int count, float strength) {
    smoothStrided(values, count, 1, strength);
}

// sigma is turned into q, the coefficients follow from q, and a forward and a backward recursion
// cancel each other's delay. The linear branch also avoids the square root, whose argument turns
// negative near sigma 3.72.
void recursiveGaussianSmooth(float* v, int count, float sigma) {
    if (!(sigma >= 0.5f) || count < 4) return;
    const float q = sigma >= 2.5f ? 0.98711f * sigma - 0.96330f
                                  : 3.97156f - 4.14554f * std::sqrt(1.0f - 0.26891f * sigma);
    const float q2 = q * q;
    const float q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    const float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
    const float b2 = -(1.4281f * q2 + 1.26661f * q3);
    const float b3 = 0.422205f * q3;
    // gain + (b1 + b2 + b3) / b0 is 1, so a constant input keeps its level.
    const float gain = 1.0f - (b1 + b2 + b3) / b0;

    // Causal pass: the history before the start repeats the first input value.
    float p1 = v[0], p2 = v[0], p3 = v[0];
    for (int i = 0; i < count; ++i) {
        const float y = gain * v[i] + (b1 * p1 + b2 * p2 + b3 * p3) / b0;
        v[i] = y;
        p3 = p2;
        p2 = p1;
        p1 = y;
    }
    // Anticausal pass: the history beyond the end repeats the causal pass's last value.
    p1 = p2 = p3 = v[count - 1];
    for (int i = count - 1; i >= 0; --i) {
        const float y = gain * v[i] + (b1 * p1 + b2 * p2 + b3 * p3) / b0;
        v[i] = y;
        p3 = p2;
        p2 = p1;
        p1 = y;
    }
}

// bytes_ keeps the rounded size, because reset has to hand releasePages the same length that was
// allocated.
PageArray::PageArray(std::size_t count)
    : count_(count), bytes_(roundUpToPages(count * sizeof(float))) {
    data_ = allocatePages(bytes_);
}

PageArray::~PageArray() { reset(); }

// The source is emptied so that its destructor does not release the block a second time.
PageArray::PageArray(PageArray&& other) noexcept
    : data_(other.data_), count_(other.count_), bytes_(other.bytes_) {
    other.data_ = nullptr;
    other.count_ = other.bytes_ = 0;
}

PageArray& PageArray::operator=(PageArray&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = other.data_;
        count_ = other.count_;
        bytes_ = other.bytes_;
        other.data_ = nullptr;
        other.count_ = other.bytes_ = 0;
    }
    return *this;
}

// count is measured from the start of the array, not from the previous call, so a caller passes a
// running total. The array still owns its full range, and size() does not change.
void PageArray::releaseFront(std::size_t count) {
    discardPages(data_, std::min(count, count_) * sizeof(float));
}

void PageArray::reset() {
    releasePages(data_, bytes_);
    data_ = nullptr;
    count_ = bytes_ = 0;
}

float readParam(const std::string& key, ModuleContext& ctx, float drawMin, float drawMax, std::mt19937& rng,
                float lo, float hi) {
    auto it = ctx.params.find(key);
    if (it != ctx.params.end() && std::isinf(it->second)) it->second = kUnsetParam;
    const float value = resolveParam(key, ctx, drawMin, drawMax, rng);
    const float limited = std::clamp(value, lo, hi);
    // Stores the limited value for later readers: 0.2 with hi = 0.06 leaves 0.06 in ctx.params.
    if (limited != value) ctx.params[key] = limited;
    return limited;
}

SampleBuffer copyOfInput(const float* input, int count, int sampleRate) {
    SampleBuffer copy = makeSampleBuffer(input, count);
    copy.sampleRate = sampleRate;
    return copy;
}

float peakAbs(const float* data, std::size_t count) {
    float peak = 0.0f;
    // The argument order matters: std::max keeps peak when the sample is NaN, so NaN samples are
    // skipped.
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(data[i]));
    return peak;
}

void matchPeak(float* data, int count, float targetPeak) {
    const float peak = peakAbs(data, static_cast<std::size_t>(std::max(count, 0)));
    if (!(targetPeak > 0.0f && peak > 0.0f)) return;
    const float gain = targetPeak / peak;
    // A minute peak can overflow the ratio to infinity; the data then stays as it is.
    if (!std::isfinite(gain)) return;
    for (int i = 0; i < count; ++i) data[i] *= gain;
}

// wet may lie outside 0 to 1: at 1.5 the dry signal is weighted by -0.5.
void mixWithDry(float* data, const float* dry, int count, float wet) {
    const float dryGain = 1.0f - wet;
    for (int i = 0; i < count; ++i) data[i] = dryGain * dry[i] + wet * data[i];
}

}  // namespace nimbral::spectral
