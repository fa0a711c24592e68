// Bit writer and reader: fields pack without gaps, bytes fill from bit 7 down.
#include "BitStream.h"

#include <algorithm>
#include <bit>

namespace nimbral {

// Packs integer fields into a byte string and reads them back, each call working in pieces that
// end at a byte boundary or at the end of the field. The format carries no field widths, so a
// reader must ask for the same widths in the same order as the writer. Bits left over in the last
// byte stay zero.
void BitWriter::writeBits(std::uint32_t value, int n) {
    int remaining = std::clamp(n, 0, 32);
    while (remaining > 0) {
        if (usedBits_ == 0) bytes_.push_back('\0');
        const int k = std::min(remaining, 8 - usedBits_);
        const std::uint32_t chunk = (static_cast<std::uint64_t>(value) >> (remaining - k)) & ((1u << k) - 1u);
        auto& last = reinterpret_cast<unsigned char&>(bytes_.back());
        // Writing 101 in 3 bits gives A0; seven 1 bits after it fill that byte to BF and start a
        // new one, C0.
        last = static_cast<unsigned char>(last | (chunk << (8 - usedBits_ - k)));
        usedBits_ = (usedBits_ + k) % 8;
        remaining -= k;
    }
}

void BitWriter::writeFloat(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    writeBits(bits >> 16, 16);
    writeBits(bits & 0xFFFFu, 16);
}

std::uint32_t BitReader::read(int n) {
    int remaining = std::clamp(n, 0, 32);
    std::uint64_t result = 0;
    while (remaining > 0) {
        // The overrun flag is never cleared, so a caller can check it once after several reads.
        // Bits gathered before the end was reached are discarded.
        if (overrun_ || byteIndex_ >= bytes_.size()) {
            overrun_ = true;
            return 0;
        }
        const int k = std::min(remaining, 8 - takenBits_);
        const auto byte = static_cast<unsigned char>(bytes_[byteIndex_]);
        const std::uint32_t chunk = (byte >> (8 - takenBits_ - k)) & ((1u << k) - 1u);
        result = (result << k) | chunk;
        takenBits_ += k;
        remaining -= k;
        if (takenBits_ == 8) {
            takenBits_ = 0;
            ++byteIndex_;
        }
    }
    return static_cast<std::uint32_t>(result);
}

}  // namespace nimbral
