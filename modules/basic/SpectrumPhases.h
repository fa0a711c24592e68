// Gives every bin of a half spectrum a new phase while keeping its magnitude.
#pragma once

#include <vector>

namespace nimbral {

// Per-bin scratch for givePhasesPlain.
struct PhaseScratch {
    explicit PhaseScratch(int bins)
        : magnitude(static_cast<std::size_t>(bins)), sinValue(static_cast<std::size_t>(bins)),
          cosValue(static_cast<std::size_t>(bins)) {}
    std::vector<float> magnitude, sinValue, cosValue;
};

// spectrum holds bins interleaved (real, imaginary) pairs; bin i keeps its magnitude and takes
// the phase phase[i] (sin and cos from short polynomials, accurate to about 1e-7 for the phases a
// stretch reaches). In one pass with AVX2 intrinsics where the processor has them.
void givePhases(float* spectrum, const float* phase, int bins, PhaseScratch& scratch);
// The same in three passes without them, as on processors without AVX2: the same bits.
void givePhasesPlain(float* spectrum, const float* phase, int bins, PhaseScratch& scratch);

}  // namespace nimbral
