// Standard normal values by the polar method on the step's engine, the second of each pair cached.
#pragma once

#include <cmath>
#include <random>

namespace nimbral::fx {

class PolarNormal {
public:
    float next(std::mt19937& rng) {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        float u, v, s;
        do {
            u = component(rng);
            v = component(rng);
            s = u * u + v * v;
        } while (s >= 1.0f || u == 0.0f || v == 0.0f);
        const float f = std::sqrt(-2.0f * std::log(s) / s);
        spare_ = f * v;
        hasSpare_ = true;
        return f * u;
    }

private:
    static float component(std::mt19937& rng) {
        return static_cast<float>(rng() >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
    float spare_ = 0.0f;
    bool hasSpare_ = false;
};

}  // namespace nimbral::fx
