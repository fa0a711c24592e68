// Sigmoid master fade-in and fade-out; the fade-out stretches over a quiet tail.
#pragma once

namespace nimbral {

struct RenderEngine;

// Logistic curve over -6..+6 rescaled so that g(0) = 0 and g(1) = 1.
float masterFadeGain(float t);

// Fade lengths in samples as the fade would choose them for the output as it stands.
struct MasterFadeLengths {
    int fadeIn = 0;
    int fadeOut = 0;
};
MasterFadeLengths planMasterFade(const RenderEngine& engine, float fadeInSeconds, float fadeOutSeconds);

// Gain of sample i of an n-sample render under those fades.
float masterFadeWeight(const MasterFadeLengths& fade, int n, int i);

// Multiplies values[0 .. length) by the gains of samples from .. from + length - 1; only
// the samples inside a fade are touched (the gain elsewhere is exactly 1).
void weighByMasterFade(const MasterFadeLengths& fade, int n, int from, int length, float* values);

// Same gains on every channel of the output, in place.
void applyMasterFade(RenderEngine& engine, float fadeInSeconds, float fadeOutSeconds);

}  // namespace nimbral
