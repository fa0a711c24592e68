// Recurrences walked in guessed pieces give exactly the in-order walk's values and end state.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/SpeculativeWalk.h"

namespace nimbral {
namespace {

struct Smoother {
    float y;
};

std::vector<float> noise(int count) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(count));
    for (float& v : x) v = uniform(rng);
    return x;
}

TEST(SpeculativeWalk, PiecesGiveTheInOrderValuesWhetherOrNotTheRecurrenceForgets) {
    const int n = 200000;
    const std::vector<float> x = noise(n);
    // A smoother forgets its start within a few hundred positions; a running sum never does,
    // so its pieces must all be walked again, and still come out the same.
    struct Case { float keep, take; };
    for (const Case c : {Case{0.95f, 0.05f}, Case{1.0f, 1.0f}}) {
        for (const SpeculativeWrites writes : {SpeculativeWrites::InPlace, SpeculativeWrites::Apart}) {
            SCOPED_TRACE(testing::Message() << c.keep << (writes == SpeculativeWrites::Apart ? " apart" : " in place"));
            // In place, as the master chain's filters run, or into an array of its own.
            const auto walker = [c](const std::vector<float>& in, std::vector<float>& out) {
                return [&in, &out, c](Smoother& s, int from, int to, bool write) {
                    for (int i = from; i < to; ++i) {
                        s.y = c.keep * s.y + c.take * in[static_cast<std::size_t>(i)];
                        if (write) out[static_cast<std::size_t>(i)] = s.y;
                    }
                };
            };
            std::vector<float> inOrder = x, pieces = x;
            Smoother sequential{0.25f};
            walker(inOrder, inOrder)(sequential, 0, n, true);
            std::vector<float> apart(n);
            std::vector<float>& out = writes == SpeculativeWrites::Apart ? apart : pieces;
            const Smoother end = walkInSpeculativePieces(Smoother{0.25f}, 0, n, walker(pieces, out),
                                                         [](int) { return Smoother{0.0f}; }, 5000, 256, 7, writes);
            EXPECT_EQ(out, inOrder);
            EXPECT_EQ(end.y, sequential.y);
        }
    }
}

}  // namespace
}  // namespace nimbral
