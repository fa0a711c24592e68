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
        SCOPED_TRACE(c.keep);
        // In place, as the master chain's filters run.
        const auto walker = [c](std::vector<float>& signal) {
            return [&signal, c](Smoother& s, int from, int to, bool write) {
                for (int i = from; i < to; ++i) {
                    float& v = signal[static_cast<std::size_t>(i)];
                    const float y = c.keep * s.y + c.take * v;
                    s.y = y;
                    if (write) v = y;
                }
            };
        };
        std::vector<float> inOrder = x, pieces = x;
        Smoother sequential{0.25f};
        walker(inOrder)(sequential, 0, n, true);
        const Smoother end = walkInSpeculativePieces(Smoother{0.25f}, 0, n, walker(pieces),
                                                     [](int) { return Smoother{0.0f}; }, 5000, 256, 7);
        EXPECT_EQ(pieces, inOrder);
        EXPECT_EQ(end.y, sequential.y);
    }
}

}  // namespace
}  // namespace nimbral
