// Sines of nearby angles from one library sine and cosine per run: sin(a + d) =
// sin a cos d + cos a sin d, with short series for the small d. A result is used only
// where rounding it to float cannot differ from rounding the library's sine: both lie
// within a tiny band around the true value, and the band must round to one float.
#include "core/FloatSines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nimbral {
namespace {

// Angles further than this from their run's first are left to the library.
constexpr double kNearby = 0.05;
// Both the sum and the library's sine are far closer than this to the true sine (the
// sum is off by a few units in the last place of a double at most, about 1e-15 here).
constexpr double kBand = 4.0e-15;

}  // namespace

void sinesAsFloat(const double* angles, float* sines, std::size_t count, std::size_t stride) {
    if (stride == 0) return;
    constexpr std::size_t kRun = 32;
    double d[kRun];
    float v[kRun];
    std::int64_t exact[kRun];
    for (std::size_t lane = 0; lane < std::min(stride, count); ++lane) {
        const std::size_t values = (count - lane + stride - 1) / stride;
        for (std::size_t from = 0; from < values; from += kRun) {
            const std::size_t length = std::min(kRun, values - from);
            const double* a = angles + lane + from * stride;
            float* out = sines + lane + from * stride;
            const double anchor = a[0];
            const double sa = std::sin(anchor), ca = std::cos(anchor);
            const bool usable = std::isfinite(sa) && std::isfinite(ca);
            for (std::size_t i = 0; i < length; ++i) d[i] = a[i * stride] - anchor;
            for (std::size_t i = 0; i < length; ++i) {
                const double z = d[i] * d[i];
                const double sd = d[i] - d[i] * z * (1.0 / 6.0 - z * (1.0 / 120.0 - z * (1.0 / 5040.0)));
                const double cd = 1.0 - z * (0.5 - z * (1.0 / 24.0 - z * (1.0 / 720.0 - z * (1.0 / 40320.0))));
                const double sum = sa * cd + ca * sd;
                v[i] = static_cast<float>(sum);
                exact[i] = static_cast<std::int64_t>((std::fabs(d[i]) <= kNearby) &
                                                     (static_cast<float>(sum - kBand) == static_cast<float>(sum + kBand)));
            }
            for (std::size_t i = 0; i < length; ++i)
                out[i * stride] = usable && exact[i] != 0 ? v[i] : static_cast<float>(std::sin(a[i * stride]));
        }
    }
}

}  // namespace nimbral
