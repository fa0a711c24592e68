// Powers of two of floats in bulk, bit for bit as the C library's exp2f gives them.
#pragma once

#include <cstddef>

namespace nimbral {

// out[i] = std::exp2(x[i]) for every i, bit for bit, several times faster where the processor
// has AVX2: four at a time by the library's own method (2^x = 2^(k/32) 2^r, the first from a
// table, the second from a cubic in double precision). That method gives the same float whether
// or not its multiplies and adds are fused, so one build serves every processor. Inputs the
// method leaves to special cases (|x| of 128 or more, NaN) go to std::exp2 itself.
void powersOfTwo(const float* x, float* out, std::size_t count);

}  // namespace nimbral
