// Recurrences walked in guessed pieces give exactly the in-order walk's values and end state, in place or
// written apart, whether their pieces' walks meet early, late or never.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <functional>
#include <random>
#include <stdexcept>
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

TEST(SpeculativeWalk, InPlaceGuessesReadTheSamplesBeforeAnyIsWritten) {
    // Guesses that warm up over the samples before their piece, as the master chain's filters
    // do, in place; slow ones, so the first piece would overwrite what they read if it did not wait.
    const int n = 120000, reach = 3000;
    const std::vector<float> x = noise(n);
    const auto step = [](Smoother& s, float v) { s.y = 0.95f * s.y + 0.05f * v; };
    std::vector<float> inOrder = x;
    Smoother sequential{0.25f};
    for (float& v : inOrder) {
        step(sequential, v);
        v = sequential.y;
    }
    for (const int workers : {-1, 0}) {
        limitRenderWorkers(workers);
        for (const int pieces : {2, 3, 7}) {
            SCOPED_TRACE(testing::Message() << pieces << " pieces, workers " << workers);
            std::vector<float> data = x;
            std::atomic<int> sawWritten{0};
            const auto walk = [&](Smoother& s, int from, int to, bool write) {
                for (int i = from; i < to; ++i) {
                    step(s, data[static_cast<std::size_t>(i)]);
                    if (write) data[static_cast<std::size_t>(i)] = s.y;
                }
            };
            const auto warmed = [&](int first) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const int from = std::max(0, first - reach);
                if (!std::equal(x.begin() + from, x.begin() + first, data.begin() + from)) sawWritten.fetch_add(1);
                Smoother s{0.0f};
                walk(s, from, first, false);
                return s;
            };
            const Smoother end = walkInSpeculativePieces(Smoother{0.25f}, 0, n, walk, warmed, 1000, 256, pieces,
                                                         SpeculativeWrites::InPlace,
                                                         std::numeric_limits<int>::max(), reach);
            EXPECT_EQ(sawWritten.load(), 0);
            EXPECT_EQ(data, inOrder);
            EXPECT_EQ(end.y, sequential.y);
        }
    }
    limitRenderWorkers(-1);
}

TEST(SpeculativeWalk, AGuessThatThrowsEndsTheWalkWithItsError) {
    // A cancelled render throws from inside a guess's warm-up. The first piece waits for that
    // guess before writing its end, so it must take the error too, not wait for ever.
    const int n = 40000, reach = 3000;
    std::vector<float> data = noise(n);
    const auto walk = [&](Smoother& s, int from, int to, bool write) {
        for (int i = from; i < to; ++i) {
            s.y = 0.95f * s.y + 0.05f * data[static_cast<std::size_t>(i)];
            if (write) data[static_cast<std::size_t>(i)] = s.y;
        }
    };
    const auto failing = [](int) -> Smoother {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        throw std::runtime_error("cancelled");
    };
    for (const int workers : {-1, 0}) {
        limitRenderWorkers(workers);
        for (const int pieces : {2, 3}) {
            SCOPED_TRACE(testing::Message() << pieces << " pieces, workers " << workers);
            EXPECT_THROW(walkInSpeculativePieces(Smoother{0.0f}, 0, n, walk, failing, 1000, 256, pieces,
                                                 SpeculativeWrites::InPlace, std::numeric_limits<int>::max(), reach),
                         std::runtime_error);
        }
    }
    limitRenderWorkers(-1);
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

Walked walkInPieces(const std::vector<float>& x, const Step& step, TwoStates start, int pieceLength, int checkSpan,
                    SpeculativeWrites writes) {
    Walked walked{std::vector<float>(x.size()), {}};
    const auto walk = [&](TwoStates& state, int from, int to, bool write) {
        for (int i = from; i < to; ++i) {
            step(state, x[static_cast<std::size_t>(i)]);
            if (write) walked.out[static_cast<std::size_t>(i)] = state.a + state.b;
        }
    };
    walked.end = walkInSpeculativePieces(start, 0, static_cast<int>(x.size()), walk, [](int) { return TwoStates{}; },
                                         pieceLength, 16, 64, writes, checkSpan);
    return walked;
}

TEST(SpeculativeWalk, PiecesGiveOneWalksSamplesWhetherTheirWalksMeetOrNot) {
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
            for (const auto& [pieceLength, checkSpan] : {std::pair{4096, 1 << 30}, std::pair{10007, 512}})
                for (const SpeculativeWrites writes : {SpeculativeWrites::Apart, SpeculativeWrites::InPlace}) {
                    const Walked got = walkInPieces(x, c.step, start, pieceLength, checkSpan, writes);
                    EXPECT_EQ(std::memcmp(got.out.data(), expected.out.data(), x.size() * sizeof(float)), 0)
                        << c.name << ", pieces of " << pieceLength << ", workers " << workers
                        << (writes == SpeculativeWrites::Apart ? ", apart" : ", in place");
                    EXPECT_EQ(std::memcmp(&got.end, &expected.end, sizeof(TwoStates)), 0) << c.name;
                }
        }
        limitRenderWorkers(-1);
    }
}

}  // namespace
}  // namespace nimbral
