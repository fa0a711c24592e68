// The standard MT19937 seeding, twist and tempering, with branch-free loops so they vectorise.
#include "BlockMersenne.h"

#include <algorithm>

#include "VectorClones.h"

namespace nimbral {
namespace {

// Produces the generator's numbers from 624 words of state, renewed all together and tempered only
// on the way out. The constructor marks the state as used up, so the first draw twists before it
// reads. Block and single draws advance the same index and can be mixed freely.
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kLower = 0x7fffffffu;
constexpr std::uint32_t kMatrix = 0x9908b0dfu;
constexpr std::size_t kShift = 397;

inline std::uint32_t mixed(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
    const std::uint32_t y = (upper & kUpper) | (lower & kLower);
    // 0 - 1 wraps to all ones and 0 - 0 stays zero, so the matrix is applied only for odd y,
    // without a branch.
    return far ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrix);
}

}  // namespace

BlockMersenne::BlockMersenne(result_type seed) {
    state_[0] = seed;
    for (std::size_t i = 1; i < kStateSize; ++i)
        state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    index_ = kStateSize;
}

NIMBRAL_VECTOR_CLONES
void BlockMersenne::twist() {
    std::uint32_t* s = state_;
    std::size_t i = 0;
    for (; i < kStateSize - kShift; ++i) s[i] = mixed(s[i], s[i + 1], s[i + kShift]);
    // From word 227 on, the far word is one already renewed (227 reads word 0), so the order of
    // these loops matters.
    for (; i < kStateSize - 1; ++i) s[i] = mixed(s[i], s[i + 1], s[i + kShift - kStateSize]);
    s[kStateSize - 1] = mixed(s[kStateSize - 1], s[0], s[kShift - 1]);
    index_ = 0;
}

NIMBRAL_VECTOR_CLONES
void BlockMersenne::fill(result_type* out, std::size_t count) {
    while (count > 0) {
        if (index_ >= kStateSize) twist();
        // With index 600 and 100 numbers wanted, this takes 24, twists, then takes 76.
        const std::size_t run = std::min(count, kStateSize - index_);
        const result_type* s = state_ + index_;
        for (std::size_t k = 0; k < run; ++k) out[k] = temper(s[k]);
        index_ += run;
        out += run;
        count -= run;
    }
}

}  // namespace nimbral
