// Recurrences walked in guessed pieces give exactly the in-order walk's values and end state, in place or
// written apart, whether their pieces' walks meet early, late or never.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "core/SpeculativeWalk.h"
#include "core/WorkerPool.h"
#include "tests/support/TestSignals.h"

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

struct TwoStates {
    float a = 0.0f;
    float b = 0.0f;
};

using Step = std::function<void(TwoStates&, float)>;

struct Walked {
    std::vector<float> out;
    TwoStates end;
};

Walked walkInOrder(const std::vector<float>& x, const Step& step, TwoStates state) {
    Walked walked{std::vector<float>(x.size()), {}};
    for (std::size_t i = 0; i < x.size(); ++i) {
        step(state, x[i]);
        walked.out[i] = state.a + state.b;
    }
    walked.end = state;
    return walked;
}

Walked walkInPieces(const std::vector<float>& x, const Step& step, TwoStates start, int pieceLength, int checkSpan) {
    Walked walked{std::vector<float>(x.size()), {}};
    const auto walk = [&](TwoStates& state, int from, int to, bool) {
        for (int i = from; i < to; ++i) {
            step(state, x[static_cast<std::size_t>(i)]);
            walked.out[static_cast<std::size_t>(i)] = state.a + state.b;
        }
    };
    walked.end = walkInSpeculativePieces(start, 0, static_cast<int>(x.size()), walk, [](int) { return TwoStates{}; },
                                         pieceLength, 16, 64, SpeculativeWrites::Apart, checkSpan);
    return walked;
}

TEST(SpeculativeWalk, PiecesWrittenApartGiveOneWalksSamplesWhetherTheirWalksMeetOrNot) {
    // Noise with long stretches of exact silence, where a smoother that keeps more than half its
    // state settles on the smallest subnormal instead of the zero its guessed walk stays at.
    std::vector<float> x = test::whiteNoise(2.0f, 44100, 0.3f, 11);
    for (std::size_t i = 20000; i < 30000; ++i) x[i] = 0.0f;
    for (std::size_t i = 50000; i < x.size(); i += 70000)
        for (std::size_t j = i; j < i + 9000 && j < x.size(); ++j) x[j] = 0.0f;

    struct Case {
        const char* name;
        Step step;
    };
    const Case cases[] = {
        {"one-pole smoother", [](TwoStates& s, float v) { s.a = v * 0.35f + s.a * 0.65f; }},
        {"two cascaded smoothers",
         [](TwoStates& s, float v) {
             s.a = v * 0.5f + s.a * 0.5f;
             s.b = s.a * 0.2f + s.b * 0.8f;
         }},
        {"running sum (never forgets)", [](TwoStates& s, float v) { s.a += v; }},
    };
    const TwoStates start{0.25f, -0.5f};
    for (const Case& c : cases) {
        const Walked expected = walkInOrder(x, c.step, start);
        for (const int workers : {-1, 0}) {
            limitRenderWorkers(workers);
            // Checks over whole pieces, or only near their starts (then a piece that has not met
            // by then is walked again to its end).
            for (const auto& [pieceLength, checkSpan] : {std::pair{4096, 1 << 30}, std::pair{10007, 512}}) {
                const Walked got = walkInPieces(x, c.step, start, pieceLength, checkSpan);
                EXPECT_EQ(std::memcmp(got.out.data(), expected.out.data(), x.size() * sizeof(float)), 0)
                    << c.name << ", pieces of " << pieceLength << ", workers " << workers;
                EXPECT_EQ(std::memcmp(&got.end, &expected.end, sizeof(TwoStates)), 0) << c.name;
            }
        }
        limitRenderWorkers(-1);
    }
}

}  // namespace
}  // namespace nimbral
