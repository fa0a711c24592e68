// Polar-method normals one at a time, both of each pair in turn: the plain form the bulk makers
// are checked against.
#pragma once

#include <cmath>
#include <random>

namespace nimbral::test {

class OneByOneNormals {
public:
    float next(std::mt19937& rng) {
        if (hasSecond_) {
            hasSecond_ = false;
            return second_;
        }
        float u, v, s;
        do {
            u = component(rng);
            v = component(rng);
            s = u * u + v * v;
        } while (s >= 1.0f || u == 0.0f || v == 0.0f);
        const float f = std::sqrt(-2.0f * std::log(s) / s);
        second_ = f * v;
        hasSecond_ = true;
        return f * u;
    }

private:
    static float component(std::mt19937& rng) { return static_cast<float>(rng() >> 8) * (1.0f / 8388608.0f) - 1.0f; }
    float second_ = 0.0f;
    bool hasSecond_ = false;
};

}  // namespace nimbral::test
