// Cookbook high-pass and low-pass coefficients and the cut-off glide.
#include "audio/Biquad.h"

#include <cmath>
#include <numbers>

namespace nimbral {
namespace {

// Computes normalised second-order filter coefficients, and moves a cut-off towards its target by
// the share k of the distance left in log frequency.
constexpr double kQ = 0.7071067811865475;
constexpr double kOffCloseness = 0.01;

struct SectionTerms {
    double cosw0;
    double alpha;
    double a0;
};

SectionTerms sectionTerms(double f, double rate) {
    const double w0 = 2.0 * std::numbers::pi * f / rate;
    const double alpha = std::sin(w0) / (2.0 * kQ);
    return {std::cos(w0), alpha, 1.0 + alpha};
}

}  // namespace

BiquadCoefficients highpassCoefficients(double f, double rate) {
    const SectionTerms t = sectionTerms(f, rate);
    BiquadCoefficients c;
    c.b0 = (1.0 + t.cosw0) / 2.0 / t.a0;
    // b0, b1 and b2 add up to zero, so a constant input is blocked.
    c.b1 = -(1.0 + t.cosw0) / t.a0;
    c.b2 = c.b0;
    c.a1 = -2.0 * t.cosw0 / t.a0;
    c.a2 = (1.0 - t.alpha) / t.a0;
    return c;
}

BiquadCoefficients lowpassCoefficients(double f, double rate) {
    const SectionTerms t = sectionTerms(f, rate);
    BiquadCoefficients c;
    c.b0 = (1.0 - t.cosw0) / 2.0 / t.a0;
    c.b1 = (1.0 - t.cosw0) / t.a0;
    c.b2 = c.b0;
    c.a1 = -2.0 * t.cosw0 / t.a0;
    c.a2 = (1.0 - t.alpha) / t.a0;
    return c;
}

double smoothCutoff(double current, double target, double off, double k) {
    if (current <= 0.0) {
        if (!(target > 0.0)) return 0.0;
        // The logarithm of 0 is unusable, so the glide starts from the off frequency.
        current = off;
    }
    const double goal = target > 0.0 ? target : off;
    // With k = 0.5, going from 20 to 80 gives 40.
    const double next = std::exp(std::log(current) + k * (std::log(goal) - std::log(current)));
    if (target > 0.0) return next;
    // The glide only ever nears off, so within about 1 percent of it counts as arrived.
    return std::fabs(std::log(next / off)) >= kOffCloseness ? next : 0.0;
}

}  // namespace nimbral
