// The last check of the ceiling, on the finer true-peak meter of FineTruePeak.h.
#pragma once

namespace nimbral {

struct MasterFadeLengths;
struct RenderEngine;

// Where a peak between samples still stands above -1 dBTP on the finer meter as heard after the
// fade (a sound close to the Nyquist frequency, which the limiter's own estimate reads low), the
// gain dips around it just enough to bring it under the ceiling: held flat over the samples the
// meter's interpolation reads, eased in before and out after. A render whose fine peaks all stay
// under the ceiling, and every sample away from such a peak, are left exactly as they are.
// Returns whether it lowered anything. Polls the render's cancel.
bool holdFineTruePeak(RenderEngine& engine, const MasterFadeLengths& fade);

}  // namespace nimbral
