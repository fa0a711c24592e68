// Second-order filter sections shared by the preview player and the crop pre-filter.
#pragma once

namespace nimbral {

// b0, b1, b2, a1, a2, already divided by a0; the default passes the signal unchanged.
struct BiquadCoefficients {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Butterworth (Q = 1/sqrt 2) high-pass and low-pass sections at f Hz for rate Hz.
BiquadCoefficients highpassCoefficients(double f, double rate);
BiquadCoefficients lowpassCoefficients(double f, double rate);

// One sample through a section in transposed direct form II with its state z1, z2.
inline double runBiquad(const BiquadCoefficients& c, double x, double& z1, double& z2) {
    const double y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    return y;
}

// One step of a cut-off glide in the logarithm of the frequency (0 = off): a cut-off
// switched on sweeps in from `off`, one switched off sweeps back to `off` and then
// reports 0 so the sections can leave the signal path.
double smoothCutoff(double current, double target, double off, double k);

}  // namespace nimbral
