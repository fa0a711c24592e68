// Circular delay line with integer taps and Catmull-Rom fractional reads.
#pragma once

#include <algorithm>
#include <vector>

namespace nimbral {

// Catmull-Rom interpolation between y0 (f = 0) and y1 (f = 1).
inline float catmullRom(float ym1, float y0, float y1, float y2, float f) {
    return y0 + 0.5f * ((y1 - ym1) * f + (2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) * (f * f) +
                        (3.0f * y0 - ym1 - 3.0f * y1 + y2) * (f * f * f));
}

class TankLine {
public:
    // Zero-fills length slots (at least 1) and restarts writing at slot 0.
    void resize(int length) {
        length_ = std::max(1, length);
        samples_.assign(static_cast<std::size_t>(length_), 0.0f);
        writeIndex_ = 0;
    }

    int length() const { return length_; }

    void write(float v) {
        samples_[static_cast<std::size_t>(writeIndex_)] = v;
        if (++writeIndex_ == length_) writeIndex_ = 0;
    }

    // The slot k places behind the write index, k in 0..2 * length: right after
    // a write tap(1) is that sample; before a write tap(length) is the oldest.
    float tap(int k) const {
        int i = writeIndex_ - k;
        if (i < 0) i += length_;
        if (i < 0) i += length_;
        return samples_[static_cast<std::size_t>(i)];
    }

    // Fractional distance x in [1, length - 1], interpolated between tap(n) and tap(n + 1).
    float readCubic(float x) const {
        const int n = static_cast<int>(x);
        const float f = x - static_cast<float>(n);
        return catmullRom(tap(n - 1), tap(n), tap(n + 1), tap(n + 2), f);
    }

private:
    std::vector<float> samples_ = std::vector<float>(1, 0.0f);
    int writeIndex_ = 0;
    int length_ = 1;
};

}  // namespace nimbral
