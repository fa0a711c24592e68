// Standard normals by the polar method, many at a time, in exactly the order of one at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nimbral {

// Each normal pair takes two draws u, v = (draw >> 8) / 2^23 - 1, retried while s = u² + v² is
// not inside the unit circle (or u or v is 0); it gives f·u, then f·v, with f = sqrt(-2 ln s / s).
// fill draws in bulk and keeps the accepted pairs without a branch, so the logarithms then run
// in one tight loop; it never takes a draw past the last pair it uses, so the engine is left
// where single normals would leave it.
template <class Engine>
class BulkPolarNormals {
public:
    // The next count normals from rng.
    void fill(Engine& rng, float* out, int count) {
        if (hasSecond_ && count > 0) {
            *out++ = second_;
            hasSecond_ = false;
            --count;
        }
        while (count > 0) {
            const int pairs = std::min((count + 1) / 2, kMostPairs);
            acceptPairs(rng, pairs);
            const int made = std::min(count, 2 * pairs);
            for (int p = 0; p < pairs; ++p) {
                const float s = s_[static_cast<std::size_t>(p)];
                const float f = std::sqrt(-2.0f * std::log(s) / s);
                out[2 * p] = f * u_[static_cast<std::size_t>(p)];
                if (2 * p + 1 < made) out[2 * p + 1] = f * v_[static_cast<std::size_t>(p)];
                else second_ = f * v_[static_cast<std::size_t>(p)];
            }
            hasSecond_ = made < 2 * pairs;
            out += made;
            count -= made;
        }
    }

private:
    static constexpr int kMostPairs = 1 << 14;

    static float component(std::uint32_t draw) {
        return static_cast<float>(draw >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }

    // Draws pairs until `pairs` are accepted; each round draws only the pairs still missing.
    void acceptPairs(Engine& rng, int pairs) {
        const std::size_t wanted = static_cast<std::size_t>(pairs);
        u_.resize(wanted);
        v_.resize(wanted);
        s_.resize(wanted);
        std::size_t have = 0;
        while (have < wanted) {
            const std::size_t missing = wanted - have;
            draws_.resize(2 * missing);
            if constexpr (requires { rng.fill(draws_.data(), draws_.size()); })
                rng.fill(draws_.data(), draws_.size());
            else
                for (std::uint32_t& d : draws_) d = static_cast<std::uint32_t>(rng());
            for (std::size_t d = 0; d < missing; ++d) {
                const float u = component(draws_[2 * d]);
                const float v = component(draws_[2 * d + 1]);
                const float s = u * u + v * v;
                // At most `missing` pairs are accepted this round, so `have` stays in range.
                u_[have] = u;
                v_[have] = v;
                s_[have] = s;
                have += (s >= 1.0f || u == 0.0f || v == 0.0f) ? 0 : 1;
            }
        }
    }

    float second_ = 0.0f;
    bool hasSecond_ = false;
    std::vector<std::uint32_t> draws_;
    std::vector<float> u_, v_, s_;
};

}  // namespace nimbral
