// Clamped JUCE filter design for the colour, dynamics and modulation modules.
#include "modules/shared/IirSections.h"

#include <algorithm>
#include <cmath>

namespace nimbral::fx {

// Keeps a requested cut-off within what JUCE's designers accept, then builds coefficients or a
// ready filter from it; the section builders go through the coefficient builders, so each design
// passes the same clamp. At 48000 Hz, 30000 becomes 23520. The negated comparison also catches
// NaN, which becomes 1 Hz.
float designableFrequency(double sampleRate, float frequency) {
    const float top = static_cast<float>(0.49 * sampleRate);
    if (!(frequency > 1.0f)) return std::min(1.0f, top);
    return std::min(frequency, top);
}

BiquadCoefficients::Ptr lowPassCoefficients(double sampleRate, float frequency, float q) {
    return BiquadCoefficients::makeLowPass(sampleRate, designableFrequency(sampleRate, frequency), q);
}

BiquadCoefficients::Ptr highPassCoefficients(double sampleRate, float frequency, float q) {
    return BiquadCoefficients::makeHighPass(sampleRate, designableFrequency(sampleRate, frequency), q);
}

Biquad lowPassSection(double sampleRate, float frequency, float q) {
    return Biquad(lowPassCoefficients(sampleRate, frequency, q));
}

Biquad highPassSection(double sampleRate, float frequency, float q) {
    return Biquad(highPassCoefficients(sampleRate, frequency, q));
}

}  // namespace nimbral::fx
