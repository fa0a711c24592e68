// A fixed-length, zero-filled array straight from the page allocator: nothing writes the zeros,
// so a long table's pages are first touched by whichever cores fill it (and from 2 MB in
// large pages), not by one thread clearing it beforehand.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "core/SampleBuffer.h"

namespace nimbral {

template <class T>
class PageArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "page storage starts as zero bytes");
    static_assert(alignof(T) <= alignof(float) * 2, "page storage is page-aligned");

public:
    PageArray() = default;
    explicit PageArray(std::size_t count)
        : data_(count > 0 ? reinterpret_cast<T*>(allocatePages(count * sizeof(T))) : nullptr), size_(count) {}
    ~PageArray() { release(); }
    PageArray(PageArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    PageArray& operator=(PageArray&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    PageArray(const PageArray&) = delete;
    PageArray& operator=(const PageArray&) = delete;

    std::size_t size() const { return size_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    void release() {
        if (data_ != nullptr) releasePages(reinterpret_cast<float*>(data_), size_ * sizeof(T));
        data_ = nullptr;
        size_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace nimbral
