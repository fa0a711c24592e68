// The Kaiser window's Bessel function, for the true-peak meters' windowed-sinc interpolators.
#pragma once

namespace nimbral {

// The zeroth-order modified Bessel function of the first kind, by its power series (thirty
// terms: far past where they stop changing a double for the betas used here).
inline double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace nimbral
