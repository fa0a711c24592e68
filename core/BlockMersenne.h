// A 32-bit Mersenne Twister giving exactly the numbers of std::mt19937 for the same seed,
// one at a time or a block at once. The block form tempers a whole run of the state in
// one loop the compiler vectorises, which is what makes per-bin phase draws cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace nimbral {

class BlockMersenne {
public:
    using result_type = std::uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

    explicit BlockMersenne(result_type seed = 5489u);

    result_type operator()() {
        if (index_ >= kStateSize) twist();
        return temper(state_[index_++]);
    }

    // The next count numbers, in order, as count calls of operator() would give them.
    void fill(result_type* out, std::size_t count);

private:
    static constexpr std::size_t kStateSize = 624;
    static result_type temper(result_type y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        return y ^ (y >> 18);
    }
    void twist();

    result_type state_[kStateSize];
    std::size_t index_ = kStateSize;
};

}  // namespace nimbral
