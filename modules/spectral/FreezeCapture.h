// Where spectral freeze takes its capture frames and how large they are.
#pragma once

#include <cstdint>
#include <vector>

namespace nimbral {
class SoundFloor;
}

namespace nimbral::spectral {

// 16384 up to 180 s of output, 32768 beyond, smaller when the input is shorter than that.
int freezeFrameSize(float durationSec, int count);

// Start sample of every capture frame (10 to 100 of them, from capture_width), spread over the
// capture stretch around position and kept inside 0..max(count - frameSize, 0).
std::vector<std::int64_t> freezeCaptureStarts(int count, int sampleRate, float position, float captureWidth,
                                              int frameSize);

// Where a capture lies: its centre as a share of the recording's length, and its width in seconds.
struct CapturePlace {
    float position = 0.5f;
    float width = 10.0f;
};

// A drawn width narrows by this much at a time, no narrower than the module's own draws.
inline constexpr float kNarrowingStep = 0.5f;
inline constexpr float kNarrowestCapture = 2.0f;

// The capture frames a render reads, as shares of the way from the first frame to the last: the
// freeze's scan starts on the middle frame and wanders from there.
struct HeardFrames {
    float first = 0.0f, last = 1.0f;
};

// Where a capture drawn at `drawn` holds the recording's sound alone. It stays where none of it
// (first frame's start to last frame's end) lies in a floor run; otherwise it moves to the
// nearest position (in steps of the floor's blocks, on either side, anywhere in the recording)
// where none does. Where no position does (a capture wider than any stretch of the sound), a drawn
// width narrows until one does. A width that was set, or that cannot narrow enough (a sound
// shorter than the narrowest capture), goes where the least of the frames the render reads
// (`heard`) lies in the floor; of those places, where the least of the whole capture does, at the
// widest width that allows, nearest to where it was drawn. A sound at the edge of a wide capture
// is one the scan never reaches. The whole capture counts
// first, not only its middle, where the freeze dwells most: a render's scan of the frames rises
// from the middle to the last frames within its first half minute, and a long one visits the
// first too.
CapturePlace captureOnSound(const SoundFloor& floor, int count, int sampleRate, CapturePlace drawn, bool widthDrawn,
                            int frameSize, HeardFrames heard = {});

}  // namespace nimbral::spectral
