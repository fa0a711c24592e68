// Peak, RMS, gain and level measurement over a float span.
#pragma once

#include <vector>

namespace nimbral {

float computePeak(const float* data, int count);
// The largest computePeak of several channels over the same span [from, from + count).
float computePeakAcross(const std::vector<float*>& channels, long long from, int count);
float computeRms(const float* data, int count);
void scaleBuffer(float* data, int count, float gain);
// The same in stretches on every core (each sample is scaled on its own): for whole channels.
void scaleBufferOnEveryCore(float* data, int count, float gain);
void measureBuffer(const float* data, int count, float& peak, float& rms, int& nonZero);
// The same figures in pieces on every core, for reports only: the peak and the count are
// measureBuffer's, the RMS may differ from its in-order sum in the last bits.
void measureBufferOnEveryCore(const float* data, int count, float& peak, float& rms, int& nonZero);

// The peak guard that ends many modules: when the largest absolute sample exceeds limit, the
// whole span is scaled so that its peak equals target. A NaN or infinite sample has no peak
// to scale to: the span is left as it is and the guard returns false, and the module reports
// the step as failed (no output) instead of passing the sample on.
[[nodiscard]] bool guardPeak(float* data, int count, float limit, float target);

// The largest absolute sample (NaN skipped), counting NaN and infinite samples into nonFinite:
// what guardPeak goes by, for a span measured in parts.
float peakCountingNonFinite(const float* data, int count, int& nonFinite);

// Zeroes NaN and infinite samples, counting them into zeroed, then gives the peak (returned) and
// RMS of the result, in one walk.
float zeroNonFiniteMeasuring(float* data, int count, float& rms, int& zeroed);

}  // namespace nimbral
