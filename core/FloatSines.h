// Sines of double-precision angles rounded to single precision, in bulk.
#pragma once

#include <cstddef>

namespace nimbral {

// sines[i] = static_cast<float>(std::sin(angles[i])) for every i, bit for bit, several
// times faster than calling std::sin on each where neighbouring angles lie close together
// (slow sines sampled at audio rate): each short run of sines comes from its first angle,
// and wherever that could tip the rounding to float, std::sin itself decides.
// With a stride, the angles hold that many interleaved sines (angle k of each is at k,
// k + stride, ...), each advancing slowly.
void sinesAsFloat(const double* angles, float* sines, std::size_t count, std::size_t stride = 1);

}  // namespace nimbral
