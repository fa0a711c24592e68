// Sigmoid master fade-in and fade-out; the fade-out stretches over a quiet tail.
#pragma once

namespace nimbral {

struct RenderEngine;

// Logistic curve over -6..+6 rescaled so that g(0) = 0 and g(1) = 1.
float masterFadeGain(float t);

// Same gains on every channel of the output, in place.
void applyMasterFade(RenderEngine& engine, float fadeInSeconds, float fadeOutSeconds);

}  // namespace nimbral
