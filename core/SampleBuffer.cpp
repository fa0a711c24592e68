// Page-allocator backed buffers: large renders neither fragment the heap nor linger.
#include "SampleBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace nimbral {
namespace {

// Touching a page for the first time costs a fault, and on virtual machines a slow one: far
// more than writing the page again. So while a render runs, long stretches of pages it gives
// back are kept and handed to its next long buffers (zero-filled again), and only returned to
// the system once no render runs. A request that nothing kept can serve first returns all that
// is kept, so the render never holds more than it would without keeping any.
class PageKeeper {
public:
    static PageKeeper& instance() {
        static PageKeeper keeper;
        return keeper;
    }

    // Kept pages of at least `bytes` (page-rounded), or nullptr when none are kept.
    char* take(std::size_t bytes) {
        std::vector<std::pair<char*, std::size_t>> spare;
        char* found = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (renders_ == 0 || bytes < kKeptFrom) return nullptr;
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (it->second >= bytes && (best == kept_.end() || it->second < best->second)) best = it;
            if (best == kept_.end()) {
                spare.swap(kept_);
            } else {
                found = best->first;
                const std::size_t rest = best->second - bytes;
                kept_.erase(best);
                if (rest >= kKeptFrom) kept_.emplace_back(found + bytes, rest);
                else if (rest > 0) spare.emplace_back(found + bytes, rest);
            }
        }
        for (const auto& [data, length] : spare) munmap(data, length);
        if (found != nullptr) std::memset(found, 0, bytes);
        return found;
    }

    // Keeps the pages for the running render; false when they go back to the system.
    bool keep(char* data, std::size_t bytes) {
        std::lock_guard<std::mutex> guard(lock_);
        if (renders_ == 0 || bytes < kKeptFrom) return false;
        kept_.emplace_back(data, bytes);
        return true;
    }

    void begin() {
        std::lock_guard<std::mutex> guard(lock_);
        ++renders_;
    }

    void end() {
        std::vector<std::pair<char*, std::size_t>> spare;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (--renders_ == 0) spare.swap(kept_);
        }
        for (const auto& [data, length] : spare) munmap(data, length);
    }

    std::size_t keptBytes() {
        std::lock_guard<std::mutex> guard(lock_);
        std::size_t total = 0;
        for (const auto& entry : kept_) total += entry.second;
        return total;
    }

private:
    static constexpr std::size_t kKeptFrom = std::size_t{1} << 20;
    std::mutex lock_;
    int renders_ = 0;
    std::vector<std::pair<char*, std::size_t>> kept_;  // whole pages, each range of one mapping
};

}  // namespace

std::size_t pageSize() {
    static const std::size_t size = [] {
        long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return size;
}

std::size_t roundUpToPages(std::size_t bytes) {
    const std::size_t page = pageSize();
    return (bytes + page - 1) / page * page;
}

float* allocatePages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    bytes = roundUpToPages(bytes);
    if (char* kept = PageKeeper::instance().take(bytes)) return reinterpret_cast<float*>(kept);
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
    if (data == nullptr || bytes == 0) return;
    bytes = roundUpToPages(bytes);
    if (!PageKeeper::instance().keep(reinterpret_cast<char*>(data), bytes)) munmap(data, bytes);
}

PageRecyclingScope::PageRecyclingScope() {
    PageKeeper::instance().begin();
}

PageRecyclingScope::~PageRecyclingScope() {
    PageKeeper::instance().end();
}

std::size_t keptPageBytes() {
    return PageKeeper::instance().keptBytes();
}

void discardPages(float* data, std::size_t bytes) {
    if (data == nullptr || bytes == 0) return;
    const std::size_t page = pageSize();
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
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
    const std::size_t capacity = buffer.allocatedBytes / sizeof(float);
    if (static_cast<std::size_t>(n) > capacity) {
        SampleBuffer grown = makeSampleBuffer(nullptr, n);
        const int keep = std::min(buffer.sampleCount, n);
        if (keep > 0) std::memcpy(grown.data, buffer.data, static_cast<std::size_t>(keep) * sizeof(float));
        std::fill(grown.data + keep, grown.data + n, fill);
        grown.sampleRate = buffer.sampleRate;
        freeSampleBuffer(buffer);
        buffer = grown;
        return;
    }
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

void OutputBuffer::clear() {
    for (float* ch : channels) releasePages(ch, bytesPerChannel);
    channels.clear();
    channels.shrink_to_fit();
    channelCount = 0;
    sampleCount = 0;
    bytesPerChannel = 0;
}

float* OutputBuffer::channel(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= channels.size()) return nullptr;
    return channels[static_cast<std::size_t>(index)];
}

}  // namespace nimbral
