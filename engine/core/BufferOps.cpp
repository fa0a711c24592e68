// Single linear passes; RMS sums in double because channels run to tens of millions of samples.
#include "BufferOps.h"

#include <cmath>

namespace nimbral {

float computePeak(const float* data, int count) {
    float peak = 0.0f;
    for (int i = 0; i < count; ++i) peak = std::fmax(peak, std::fabs(data[i]));
    return peak;
}

float computeRms(const float* data, int count) {
    if (count < 1) return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += static_cast<double>(data[i]) * data[i];
    return static_cast<float>(std::sqrt(sum / count));
}

void scaleBuffer(float* data, int count, float gain) {
    for (int i = 0; i < count; ++i) data[i] *= gain;
}

void measureBuffer(const float* data, int count, float& peak, float& rms, int& nonZero) {
    peak = computePeak(data, count);
    rms = computeRms(data, count);
    int n = 0;
    for (int i = 0; i < count; ++i) n += std::fabs(data[i]) > 0.0001f ? 1 : 0;
    nonZero = n;
}

}  // namespace nimbral
