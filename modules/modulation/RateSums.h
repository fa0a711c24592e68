// The running sum of a pitch drift's rate terms, (double)rate - 1, in order or four at a time.
#pragma once

#include <limits>

namespace nimbral {

// A running sum, the lowest and highest values it has taken, and the slowest rate added.
struct RateSums {
    double sum = 0.0;
    double lowest = 0.0, highest = 0.0;
    float slowestRate = std::numeric_limits<float>::infinity();
};

// Adds the terms of count rates one after another.
void addRateTerms(const float* rates, int count, RateSums& s);

// The same four terms at a time in AVX registers where the processor has them (each group's
// running sums are the sum before it plus the group's own prefix sums). Where every addition is
// exact (all terms multiples of one spacing, every running sum well within 2^52 of it) the
// figures are those of addRateTerms; otherwise they may differ in their last bits.
void addRateTermsInGroups(const float* rates, int count, RateSums& s);

}  // namespace nimbral
