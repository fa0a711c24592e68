// A line of text built in a fixed buffer with no allocation, no lock and no locale, so that it can be
// built inside a signal handler, where snprintf cannot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nimbral {

class HandlerText {
public:
    // size must be at least 1; the text is always terminated and cut to the buffer.
    HandlerText(char* buffer, std::size_t size) : out_(buffer), size_(size) { out_[0] = '\0'; }

    HandlerText& text(const char* s) {
        while (s != nullptr && *s != '\0') put(*s++);
        return *this;
    }

    // Lower-case hexadecimal digits without a prefix.
    HandlerText& hex(unsigned long long value) {
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        while (n > 0) put(digits[--n]);
        return *this;
    }

    // Padded with zeros to at least minDigits digits.
    HandlerText& decimal(long long value, int minDigits = 1) {
        unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        if (value < 0) put('-');
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        for (int pad = n; pad < minDigits; ++pad) put('0');
        while (n > 0) put(digits[--n]);
        return *this;
    }

    // As printf's %p writes it: "0x" and the address, or "(nil)".
    HandlerText& pointer(const void* p) {
        if (p == nullptr) return text("(nil)");
        return text("0x").hex(reinterpret_cast<std::uintptr_t>(p));
    }

    const char* c_str() const { return out_; }

private:
    void put(char c) {
        if (used_ + 1 >= size_) return;
        out_[used_++] = c;
        out_[used_] = '\0';
    }

    char* out_;
    std::size_t size_;
    std::size_t used_ = 0;
};

}  // namespace nimbral
