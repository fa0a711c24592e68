// A recurrence run in pieces on every core gives the plain loop's outputs and end state, bit for
// bit, whether its pieces forget their guessed start or never do.
#include "modules/shared/PiecewiseRecurrence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

// A resonant low-pass and a DC blocker: they forget their start after a few thousand samples.
struct Filters {
    float s0 = 0.0f, s1 = 0.0f, previousIn = 0.0f, previousOut = 0.0f;
};
struct FilterStep {
    const float* input;
    float operator()(Filters& f, std::size_t i) const {
        const float x = input[i];
        const float y = 0.02f * x + f.s0;
        f.s0 = 0.04f * x + 1.8f * y + f.s1;
        f.s1 = 0.02f * x - 0.86f * y;
        const float v = y - f.previousIn + 0.997f * f.previousOut;
        f.previousIn = y;
        f.previousOut = v;
        return v;
    }
};

// A running sum never forgets, so every piece is recomputed from its true start.
struct Sum {
    float total = 0.0f;
};
struct SumStep {
    const float* input;
    float operator()(Sum& s, std::size_t i) const { return s.total += input[i]; }
};

template <class State, class Step>
void expectPiecesGiveThePlainLoop(const Step& step, std::size_t count, std::size_t pieceLength, std::size_t warmUp) {
    std::vector<float> plain(count);
    State state;
    for (std::size_t i = 0; i < count; ++i) plain[i] = step(state, i);

    // Two stretches in a row: the second starts from the state the first left.
    PiecewiseRecurrence<State, Step> pieces(State{}, pieceLength, warmUp, step);
    std::vector<float> out(count);
    const std::size_t split = count / 3;
    pieces.run(out.data(), 0, split);
    pieces.run(out.data() + split, split, count - split);

    EXPECT_EQ(std::memcmp(out.data(), plain.data(), count * sizeof(float)), 0)
        << "pieces of " << pieceLength << ", warm-up " << warmUp;
    EXPECT_EQ(std::memcmp(&pieces.state(), &state, sizeof(State)), 0) << "end state";
}

TEST(PiecewiseRecurrence, PiecesGiveThePlainLoopBitForBit) {
    const std::vector<float> noise = test::whiteNoise(2.0f, 44100, 0.5f, 9);
    struct Case {
        std::size_t pieceLength, warmUp;
    };
    // Warm-ups long enough to forget, too short (the in-order walk catches up), none at all;
    // pieces longer than the whole stretch.
    for (const Case c : {Case{4096, 8192}, Case{4096, 200}, Case{1000, 0}, Case{1u << 20, 0}})
        expectPiecesGiveThePlainLoop<Filters>(FilterStep{noise.data()}, noise.size(), c.pieceLength, c.warmUp);
    for (const Case c : {Case{4096, 8192}, Case{777, 0}})
        expectPiecesGiveThePlainLoop<Sum>(SumStep{noise.data()}, noise.size(), c.pieceLength, c.warmUp);
}

}  // namespace
}  // namespace nimbral
