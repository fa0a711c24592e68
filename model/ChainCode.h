// The chain code: a short base-62 text carrying a Custom chain and a 64-bit seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ChainEntry.h"

namespace nimbral {

struct DecodedChainCode {
    Chain chain;  // empty unless ok
    std::uint64_t seed = 0;
    bool ok = false;
};

inline constexpr int kChainCodeVersion = 10;
inline constexpr std::size_t kMaxChainCodeEntries = 15;
inline constexpr std::size_t kMaxChainCodeParamsPerEntry = 63;
// The longest text the encoder can produce: 15 entries of 63 parameters, each with a
// right value, is 8657 payload bytes plus the CRC byte, and 62^11633 > 256^8658.
// Longer texts are refused before the (quadratic) base-62 decoding.
inline constexpr std::size_t kMaxChainCodeLength = 11633;

// "" when the chain is empty, longer than 15 entries, names a module outside the code's
// table, or has an entry with more than 63 encodable parameters (it could not be decoded
// back to the same chain). Non-finite values count as unset and are not written.
std::string encodeChainCode(const Chain& chain, std::uint64_t seed);

// Never throws; any rejection gives ok false and an empty chain. Non-finite values read
// from the code count as unset.
DecodedChainCode decodeChainCode(const std::string& text);

// CRC-8, polynomial 0x31, initial 0, no reflection, no final XOR.
std::uint8_t chainCodeCrc8(const std::string& bytes);

}  // namespace nimbral
