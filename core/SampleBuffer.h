// Mono sample storage straight from the page allocator, and the engine's multichannel output.
#pragma once

#include <cstddef>
#include <vector>

namespace nimbral {

// One mono channel as every module returns it. A plain value: whoever holds it
// last frees it with freeSampleBuffer. Storage is page-rounded and zero-filled.
struct SampleBuffer {
    float* data = nullptr;
    int sampleCount = 0;
    std::size_t allocatedBytes = 0;
    int sampleRate = 0;  // 0 or negative: rate unchanged
    // Why a module's result holds no samples (a static text for the chain's log); null when it
    // holds some or the module gave no reason.
    const char* noOutputCause = nullptr;
};

std::size_t pageSize();
std::size_t roundUpToPages(std::size_t bytes);

// Zero-filled, page-rounded storage; aborts with a clear message when the
// system refuses (every caller expects storage of the asked length).
float* allocatePages(std::size_t bytes);
void releasePages(float* data, std::size_t bytes);
// Hands the whole pages inside [data, data + bytes) back to the system while keeping the
// mapping: the memory stops counting at once and reads zero if touched again.
void discardPages(float* data, std::size_t bytes);

SampleBuffer makeSampleBuffer(const float* source, int count);
void freeSampleBuffer(SampleBuffer& buffer);
void resizeSampleBuffer(SampleBuffer& buffer, int n, float fill);

// Owns a SampleBuffer for the length of a scope.
class ScopedSampleBuffer {
public:
    explicit ScopedSampleBuffer(SampleBuffer b = {}) : buffer_(b) {}
    ~ScopedSampleBuffer() { freeSampleBuffer(buffer_); }
    ScopedSampleBuffer(const ScopedSampleBuffer&) = delete;
    ScopedSampleBuffer& operator=(const ScopedSampleBuffer&) = delete;
    SampleBuffer& get() { return buffer_; }
    SampleBuffer release() { SampleBuffer b = buffer_; buffer_ = {}; return b; }
private:
    SampleBuffer buffer_;
};

// The engine's output: one page-allocated block per channel.
struct OutputBuffer {
    std::vector<float*> channels;
    int channelCount = 0;
    int sampleCount = 0;
    std::size_t bytesPerChannel = 0;

    OutputBuffer() = default;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer() { clear(); }

    void allocate(int channelCount, int sampleCount);
    void clear();
    float* channel(int index) const;
};

}  // namespace nimbral
