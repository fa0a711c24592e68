// Most-significant-bit-first bit packing for the chain code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nimbral {

class BitWriter {
public:
    // Appends the low n bits of value (1 <= n <= 32), most significant first.
    void writeBits(std::uint32_t value, int n);
    // The float's 32-bit pattern, upper half first.
    void writeFloat(float value);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    int usedBits_ = 0;  // bits already used in the last byte
};

class BitReader {
public:
    explicit BitReader(std::string bytes) : bytes_(std::move(bytes)) {}
    // The next n bits (1 <= n <= 32), first bit most significant; 0 and the overrun flag
    // once the bytes run out.
    std::uint32_t read(int n);
    bool overrun() const { return overrun_; }

private:
    std::string bytes_;
    std::size_t byteIndex_ = 0;
    int takenBits_ = 0;
    bool overrun_ = false;
};

}  // namespace nimbral
