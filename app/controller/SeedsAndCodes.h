// The Custom chain's numeric seed and the reading of seed texts.
#pragma once

#include <cstdint>
#include <string>

#include "model/ChainEntry.h"

namespace nimbral {

// FNV-1a over module ids, bypass flags and parameters (keys in byte order, values in thousandths);
// 0 for an empty chain and never 0 otherwise. Instance ids, open cards and the spread itself do not count.
std::uint32_t computeChainHash(const Chain& chain);
// Reads text like strtoul into 32 bits: leading white space, an optional sign (minus negates modulo
// 2^32), the digits up to the first other character; 0 without digits or when the value does not fit.
std::uint32_t parseSeedNumber(const std::string& text);
// Blank, tab, line feed and carriage return cut from both ends.
std::string trimSeedText(const std::string& text);

}  // namespace nimbral
