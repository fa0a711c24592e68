// A recurrence walked in guessed pieces on every core gives the very samples of one in-order walk,
// whether its pieces' walks meet early, late or never.
#include "modules/shared/SpeculativePieces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/WorkerPool.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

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

Walked walkInPieces(const std::vector<float>& x, const Step& step, TwoStates start, int pieceLength) {
    Walked walked{std::vector<float>(x.size()), {}};
    walked.end = walkSpeculatively(start, TwoStates{}, static_cast<int>(x.size()), pieceLength,
                                   [&](TwoStates& state, int from, int to) {
                                       for (int i = from; i < to; ++i) {
                                           step(state, x[static_cast<std::size_t>(i)]);
                                           walked.out[static_cast<std::size_t>(i)] = state.a + state.b;
                                       }
                                   });
    return walked;
}

TEST(SpeculativePieces, GiveTheSamplesOfOneWalkWhetherTheirWalksMeetOrNot) {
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
            for (const int pieceLength : {4096, 10007}) {
                const Walked got = walkInPieces(x, c.step, start, pieceLength);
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
