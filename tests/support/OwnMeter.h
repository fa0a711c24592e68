// Levels as the tests read them for themselves, apart from the engine's meters and crossover:
// libebur128's integrated loudness and true peak, and loudness above a frequency through a
// high-pass of the tests' own (24 dB per octave: two second-order Butterworth sections, the
// Linkwitz-Riley shape a crossover at that frequency has, so "above" means what lies above such
// a crossover).
#pragma once

#include <ebur128.h>

#include <cmath>
#include <vector>

namespace nimbral::test {

struct OwnLevel {
    double lufs = -HUGE_VAL;        // integrated; minus infinity where nothing passes the gate
    double truePeakDb = -HUGE_VAL;
};

inline OwnLevel ownLevel(const float* x, int count, int sampleRate) {
    OwnLevel level;
    if (x == nullptr || count < 1 || sampleRate < 1) return level;
    ebur128_state* state =
        ebur128_init(1, static_cast<unsigned long>(sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr) return level;
    ebur128_add_frames_float(state, x, static_cast<std::size_t>(count));
    double lufs = 0.0, peak = 0.0;
    if (ebur128_loudness_global(state, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) level.lufs = lufs;
    if (ebur128_true_peak(state, 0, &peak) == EBUR128_SUCCESS && peak > 0.0) level.truePeakDb = 20.0 * std::log10(peak);
    ebur128_destroy(&state);
    return level;
}

// The signal through a 24 dB per octave high-pass at hz (-6 dB there): two second-order
// Butterworth sections (Q 1/sqrt(2)), bilinear with pre-warping, in double precision.
inline std::vector<float> ownHighPass(const float* x, int count, int sampleRate, double hz) {
    std::vector<float> y(x, x + count);
    for (const double q : {M_SQRT1_2, M_SQRT1_2}) {
        const double k = std::tan(M_PI * hz / sampleRate);
        const double norm = 1.0 / (1.0 + k / q + k * k);
        const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
        const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - k / q + k * k) * norm;
        double s1 = 0.0, s2 = 0.0;
        for (float& v : y) {
            const double in = v;
            const double out = b0 * in + s1;
            s1 = b1 * in - a1 * out + s2;
            s2 = b2 * in - a2 * out;
            v = static_cast<float>(out);
        }
    }
    return y;
}

// Integrated loudness of what lies above hz.
inline double ownLufsAbove(const float* x, int count, int sampleRate, double hz) {
    if (x == nullptr || count < 1) return -HUGE_VAL;
    const std::vector<float> high = ownHighPass(x, count, sampleRate, hz);
    return ownLevel(high.data(), count, sampleRate).lufs;
}

}  // namespace nimbral::test
