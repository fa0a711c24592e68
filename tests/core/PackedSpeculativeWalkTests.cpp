// Recurrences walked in packs of guessed pieces give exactly the in-order walk's values and end
// state, in place or written apart, whether their pieces' walks meet early, late or never; the
// lanes of a pack are always in step, and a walk that does not write reads only what no walk has
// written yet.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/PackedSpeculativeWalk.h"
#include "core/WorkerPool.h"

namespace nimbral {
namespace {

struct Smoother {
    float y;
};

std::vector<float> noiseWithSilences(int count) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(count));
    for (float& v : x) v = uniform(rng);
    // Exact silence, where a smoother that keeps more than half its state settles on the
    // smallest subnormal or on zero depending on where it started.
    for (int at = 30000; at + 9000 < count; at += 70000) std::fill(x.begin() + at, x.begin() + at + 9000, 0.0f);
    return x;
}

TEST(PackedSpeculativeWalk, PacksGiveTheInOrderValuesInPlaceOrApart) {
    const int n = 400000, from = 1000;
    const std::vector<float> x = noiseWithSilences(n);
    struct Recurrence {
        const char* name;
        float keep, take;
    };
    const Recurrence recurrences[] = {{"smoother", 0.6f, 0.4f}, {"running sum (never forgets)", 1.0f, 1.0f}};
    struct Shape {
        int lanes, align;
    };
    const Shape shapes[] = {{1, 1}, {2, 1}, {4, 6}, {3, 64}};
    for (const Recurrence& r : recurrences) {
        const auto step = [r](Smoother& s, float v) { s.y = r.keep * s.y + r.take * v; };
        // In order over from .. n - 1.
        std::vector<float> inOrder = x;
        Smoother sequential{0.25f};
        for (int i = from; i < n; ++i) {
            step(sequential, inOrder[static_cast<std::size_t>(i)]);
            inOrder[static_cast<std::size_t>(i)] = sequential.y;
        }
        for (const SpeculativeWrites writes : {SpeculativeWrites::InPlace, SpeculativeWrites::Apart}) {
            for (const Shape shape : shapes) {
                for (const int workers : {-1, 0}) {
                    SCOPED_TRACE(testing::Message() << r.name << (writes == SpeculativeWrites::Apart ? ", apart" : ", in place")
                                                    << ", " << shape.lanes << " lanes aligned to " << shape.align
                                                    << ", workers " << workers);
                    limitRenderWorkers(workers);
                    std::vector<float> data = x, apart(static_cast<std::size_t>(n), -7.0f);
                    std::vector<float>& out = writes == SpeculativeWrites::Apart ? apart : data;
                    std::atomic<int> readWritten{0}, outOfStep{0}, packedCalls{0};
                    const auto walk = [&](Smoother& s, int first, int last, bool write) {
                        for (int i = first; i < last; ++i) {
                            const auto k = static_cast<std::size_t>(i);
                            if (!write && data[k] != x[k]) readWritten.fetch_add(1);
                            step(s, data[k]);
                            if (write) out[k] = s.y;
                        }
                    };
                    const auto packed = [&](WalkLane<Smoother>* lanes, int count, int length) {
                        packedCalls.fetch_add(1);
                        if (count < 2 || count > shape.lanes) outOfStep.fetch_add(1);
                        for (int k = 0; k < count; ++k) {
                            if ((lanes[k].at - from) % shape.align != (lanes[0].at - from) % shape.align)
                                outOfStep.fetch_add(1);
                            walk(*lanes[k].state, lanes[k].at, lanes[k].at + length, lanes[k].write);
                        }
                    };
                    PackedWalkShape packing;
                    packing.lanes = shape.lanes;
                    packing.align = shape.align;
                    packing.warmUp = 120 * shape.align;
                    packing.minPieceLength = 20000;
                    packing.checkEvery = 32 * shape.align;
                    packing.mostPacks = 3;
                    packing.writes = writes;
                    const Smoother end = walkInPackedPieces(Smoother{0.25f}, from, n, walk, packed, packing);
                    limitRenderWorkers(-1);
                    if (writes == SpeculativeWrites::Apart)
                        for (int i = from; i < n; ++i) data[static_cast<std::size_t>(i)] = apart[static_cast<std::size_t>(i)];
                    EXPECT_EQ(data, inOrder);
                    EXPECT_EQ(end.y, sequential.y);
                    EXPECT_EQ(readWritten.load(), 0);
                    EXPECT_EQ(outOfStep.load(), 0);
                    EXPECT_EQ(packedCalls.load() > 0, shape.lanes > 1);
                }
            }
        }
    }
}

TEST(PackedSpeculativeWalk, AGuessThatThrowsEndsTheWalkWithItsError) {
    // A cancelled render throws from inside a guess's warm-up; the pack that waits for that
    // guess must take the error too, not wait for ever.
    const int n = 200000;
    std::vector<float> data = noiseWithSilences(n);
    const auto walk = [&](Smoother& s, int first, int last, bool write) {
        if (!write) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            throw std::runtime_error("cancelled");
        }
        for (int i = first; i < last; ++i) {
            s.y = 0.9f * s.y + 0.1f * data[static_cast<std::size_t>(i)];
            data[static_cast<std::size_t>(i)] = s.y;
        }
    };
    for (const int workers : {-1, 0}) {
        SCOPED_TRACE(workers);
        limitRenderWorkers(workers);
        PackedWalkShape packing;
        packing.warmUp = 60000;  // the first pack makes the guesses that read its piece
        packing.minPieceLength = 20000;
        packing.mostPacks = 3;
        EXPECT_THROW(walkInPackedPieces(Smoother{0.0f}, 0, n, walk, walkEachAlone(walk), packing), std::runtime_error);
        limitRenderWorkers(-1);
    }
}

}  // namespace
}  // namespace nimbral
