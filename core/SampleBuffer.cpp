// Page-allocator backed buffers: large renders neither fragment the heap nor linger.
#include "SampleBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nimbral {

// Maps sample memory straight from the system and builds single buffers and multi-channel outputs
// on top of it. Both round their sizes up to whole pages and keep the byte count, because
// unmapping needs it again. Fresh pages read as zero, so new buffers need no clearing. Resizing
// works within the mapped pages while they suffice and otherwise moves the samples to a new
// mapping, after which earlier data pointers are invalid.
std::size_t pageSize() {
    static const std::size_t size = [] {
        long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return size;
}

// With 4096-byte pages, 1 becomes 4096, 4097 becomes 8192 and 0 stays 0.
std::size_t roundUpToPages(std::size_t bytes) {
    const std::size_t page = pageSize();
    return (bytes + page - 1) / page * page;
}

// Null comes back only for zero bytes; a failed mapping ends the process, so the callers here use
// the result unchecked.
float* allocatePages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "[Nimbral] FATAL: out of memory allocating %zu bytes\n", bytes);
        std::abort();
    }
    // Long channels are touched page by page once, and each first touch of a small page
    // is a fault of its own; large pages cut those faults five-hundredfold. Advice only:
    // where the system has none to give, small pages serve as before.
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t kLargePageWorthwhile = std::size_t{2} << 20;
    if (bytes >= kLargePageWorthwhile) madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<float*>(p);
}

void releasePages(float* data, std::size_t bytes) {
    if (data != nullptr && bytes > 0) munmap(data, bytes);
}

void discardPages(float* data, std::size_t bytes) {
    if (data == nullptr || bytes == 0) return;
    const std::size_t page = pageSize();
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds inward, so that partly covered pages keep their contents: with 4096-byte pages, a
    // range from 5000 to 13000 discards only 8192 to 12288.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + bytes) / page * page;
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

SampleBuffer makeSampleBuffer(const float* source, int count) {
    SampleBuffer b;
    if (count <= 0) return b;
    b.allocatedBytes = roundUpToPages(static_cast<std::size_t>(count) * sizeof(float));
    b.data = allocatePages(b.allocatedBytes);
    b.sampleCount = count;
    if (source != nullptr) std::memcpy(b.data, source, static_cast<std::size_t>(count) * sizeof(float));
    return b;
}

void freeSampleBuffer(SampleBuffer& buffer) {
    if (buffer.data != nullptr) releasePages(buffer.data, buffer.allocatedBytes);
    buffer.data = nullptr;
    buffer.sampleCount = 0;
    buffer.allocatedBytes = 0;
}

void resizeSampleBuffer(SampleBuffer& buffer, int n, float fill) {
    if (n < 0) n = 0;
    // Rounding to pages leaves spare room: 1000 floats take 4000 bytes, and a 4096-byte page lets
    // them grow to 1024 in place.
    const std::size_t capacity = buffer.allocatedBytes / sizeof(float);
    if (static_cast<std::size_t>(n) > capacity) {
        SampleBuffer grown = makeSampleBuffer(nullptr, n);
        const int keep = std::min(buffer.sampleCount, n);
        if (keep > 0) std::memcpy(grown.data, buffer.data, static_cast<std::size_t>(keep) * sizeof(float));
        std::fill(grown.data + keep, grown.data + n, fill);
        grown.sampleRate = buffer.sampleRate;
        // The old pages go first, since the assignment replaces the pointer and size needed to
        // unmap them.
        freeSampleBuffer(buffer);
        buffer = grown;
        return;
    }
    // Shrinking leaves old samples beyond the count, so growing again must overwrite them with
    // fill.
    if (n > buffer.sampleCount) std::fill(buffer.data + buffer.sampleCount, buffer.data + n, fill);
    buffer.sampleCount = n;
}

void OutputBuffer::allocate(int newChannelCount, int newSampleCount) {
    clear();
    channelCount = std::max(newChannelCount, 0);
    sampleCount = std::max(newSampleCount, 0);
    bytesPerChannel = roundUpToPages(static_cast<std::size_t>(sampleCount) * sizeof(float));
    for (int c = 0; c < channelCount; ++c) channels.push_back(allocatePages(bytesPerChannel));
}

// Unmapping needs the old bytesPerChannel, so it is reset only after the loop.
void OutputBuffer::clear() {
    for (float* ch : channels) releasePages(ch, bytesPerChannel);
    channels.clear();
    channels.shrink_to_fit();
    channelCount = 0;
    sampleCount = 0;
    bytesPerChannel = 0;
}

// Null for an index out of range, and also for channels of zero samples, which have no pages.
float* OutputBuffer::channel(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= channels.size()) return nullptr;
    return channels[static_cast<std::size_t>(index)];
}

}  // namespace nimbral
