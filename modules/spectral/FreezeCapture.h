// Where spectral freeze takes its capture frames and how large they are.
#pragma once

#include <cstdint>
#include <vector>

namespace nimbral::spectral {

// 16384 up to 180 s of output, 32768 beyond, smaller when the input is shorter than that.
int freezeFrameSize(float durationSec, int count);

// Start sample of every capture frame (10 to 100 of them, from capture_width), spread over the
// capture stretch around position and kept inside 0..max(count - frameSize, 0).
std::vector<std::int64_t> freezeCaptureStarts(int count, int sampleRate, float position, float captureWidth,
                                              int frameSize);

}  // namespace nimbral::spectral
