// Where a limiter's gain comes to rest after letting go, in float arithmetic.
#pragma once

namespace nimbral {

// A release towards 1 (gain = 1 + (gain - 1) * release each sample) stops moving where the step
// rounds away; from anywhere below it ends on this one gain, one step of the last float at a time.
// A gain that was never pulled down stays at exactly 1.
inline float restingGain(float release) {
    float g = 0.0f;
    for (;;) {
        const float next = 1.0f + (g - 1.0f) * release;
        if (next == g) return g;
        g = next;
    }
}

}  // namespace nimbral
