// Sigmoid master fade-in and fade-out; the fade-out stretches over a quiet tail.
#pragma once

#include <vector>

namespace nimbral {

struct RenderEngine;

// Length of the master fade-in and fade-out a render asks for, in seconds.
inline constexpr float kMasterFadeSeconds = 3.5f;

// Logistic curve over -6..+6 rescaled so that g(0) = 0 and g(1) = 1.
float masterFadeGain(float t);

// Fade lengths in samples as the fade would choose them for the output as it stands.
struct MasterFadeLengths {
    int fadeIn = 0;
    int fadeOut = 0;
    bool operator==(const MasterFadeLengths&) const = default;
};
MasterFadeLengths planMasterFade(const RenderEngine& engine, float fadeInSeconds, float fadeOutSeconds);

// Whether the fade-out of an n-sample render depends on its levels (it is long enough to have its
// quiet tail looked for); otherwise only the length decides the fades.
bool masterFadeReadsLevels(int n, int sampleRate);

// The same plan for an n-sample render of channelCount channels whose whole seconds hold these sums
// of squares (every channel's squares, channel after channel, each summed in double precision in
// sample order, as the plan of the output sums them), so a plan can be made for the output as a
// gain will leave it. Read only where masterFadeReadsLevels.
MasterFadeLengths planMasterFade(int n, int sampleRate, float fadeInSeconds, float fadeOutSeconds, int channelCount,
                                 const std::vector<double>& secondSquares);

// Gain of sample i of an n-sample render under those fades.
float masterFadeWeight(const MasterFadeLengths& fade, int n, int i);

// Multiplies values[0 .. length) by the gains of samples from .. from + length - 1; only
// the samples inside a fade are touched (the gain elsewhere is exactly 1).
void weighByMasterFade(const MasterFadeLengths& fade, int n, int from, int length, float* values);

// Same gains on every channel of the output, in place: the fades planned for the output as it
// stands, or the ones given.
void applyMasterFade(RenderEngine& engine, float fadeInSeconds, float fadeOutSeconds);
void applyMasterFade(RenderEngine& engine, const MasterFadeLengths& fade);

}  // namespace nimbral
