// A finer true-peak estimate for the last check of the ceiling. The limiter's own estimate
// (16 taps, three points between samples) reads low where a sound lies close to the Nyquist
// frequency. Meters that upsample to 192 kHz through a 32-tap Kaiser-windowed sinc (ffmpeg's
// ebur128 filter among them) read such peaks higher; this estimate uses that interpolator at
// fifteen points between samples, so it reads them as those meters do, or a little higher.
#pragma once

namespace nimbral {

// Per sample i of from .. from + length - 1: the largest of |x[i]| and the interpolated
// magnitudes at the fifteen points between i and i + 1 (samples outside 0 .. count - 1 count
// as zeros). Where no interpolated value near a block of samples can reach skipBelow (bounded
// by their largest |x| and their largest step from one sample to the next), that block's values
// are just |x[i]|, and points between samples that cannot reach it are not interpolated: a
// caller that only asks about peaks that reach skipBelow saves most of the work.
void fineTruePeakEnvelope(const float* x, int count, int from, int length, float* envelope, float skipBelow = 0.0f);

// Highest fine true peak of one channel (linear).
float measureFineTruePeak(const float* x, int count);

}  // namespace nimbral
