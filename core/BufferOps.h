// Peak, RMS, gain and level measurement over a float span.
#pragma once

namespace nimbral {

float computePeak(const float* data, int count);
float computeRms(const float* data, int count);
void scaleBuffer(float* data, int count, float gain);
void measureBuffer(const float* data, int count, float& peak, float& rms, int& nonZero);

}  // namespace nimbral
