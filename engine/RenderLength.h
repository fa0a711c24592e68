// The length a render is asked for, and the output room both drivers make for it: each channel
// chain writes into room for 15 % more, and the render is then cut to the length asked, so a
// longer chain loses its overshoot and a shorter one reads as silence up to the target.
#pragma once

namespace nimbral {

struct RenderEngine;

// The tag of the master's log lines: the stereo steps' own, or the plain one for a mono render.
const char* masterLogTag(const RenderEngine& engine);

// The samples a render of durationMinutes ends with (a duration that is not a number or below
// zero counts as zero); thirty times the source where that gives none.
int renderTargetSamples(const RenderEngine& engine, float durationMinutes);

// Allocates channels output channels with room for 15 % beyond targetSamples; returns the room.
int preAllocateOutput(RenderEngine& engine, int channels, int targetSamples);

// Cuts the output to targetSamples where the chains left it longer (preAlloc: the room made).
void trimOutputToTarget(RenderEngine& engine, int targetSamples, int preAlloc);

}  // namespace nimbral
