// The frame pipeline: draws in order one at a time, every block finished once from its turned
// frames before their slots are reused, errors stop it cleanly, one thread alone gets through.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/FramePipeline.h"
#include "core/WorkerPool.h"

namespace nimbral {
namespace {

// Slots hold what the steps wrote for a frame, so a slot reused too early, a frame turned
// before it was drawn or a block finished before its frames were turned shows up.
struct Recorder {
    // Frame f feeds blocks f to f + overlap - 1, so there are frames + overlap - 1 blocks: 3
    // frames with overlap 4 make 6. The -1 marks a slot that nothing has written yet, since no
    // frame has that number.
    Recorder(int frames, int overlap, int slots)
        : frames(frames), overlap(overlap), drawnFor(static_cast<std::size_t>(slots), -1),
          turnedFor(static_cast<std::size_t>(slots), -1), finished(static_cast<std::size_t>(frames + overlap - 1)) {}

    // The steps capture this recorder by pointer, so it has to stay in place until the run that
    // uses them has ended.
    FramePipelineSteps steps() {
        FramePipelineSteps s;
        s.draw = [this](int frame, int slot) {
            // exchange returns the previous value, so a draw that enters before another has left
            // sees true and fails the check.
            EXPECT_FALSE(drawing.exchange(true)) << "two draws at once";
            EXPECT_EQ(frame, nextDraw) << "draws out of order";
            nextDraw = frame + 1;
            drawnFor[static_cast<std::size_t>(slot)] = frame;
            drawing.store(false);
        };
        s.turn = [this](int frame, int slot) {
            EXPECT_EQ(drawnFor[static_cast<std::size_t>(slot)], frame) << "turned a slot not drawn for it";
            turnedFor[static_cast<std::size_t>(slot)] = frame;
        };
        s.finishBlock = [this](int block) {
            const int slots = static_cast<int>(turnedFor.size());
            // Block b is built from frames b - overlap + 1 to b, cut to the frames that exist.
            // With 3 frames and overlap 4, block 0 needs only frame 0 and block 5 only frame 2.
            // Frame f is expected in slot f % slots, and a later number there means the slot was
            // reused too early.
            for (int f = std::max(0, block - overlap + 1); f <= std::min(block, frames - 1); ++f)
                EXPECT_EQ(turnedFor[static_cast<std::size_t>(f % slots)], f) << "block " << block;
            // A count rather than a flag, so that a block finished twice shows as well as one
            // never finished.
            finished[static_cast<std::size_t>(block)].fetch_add(1);
        };
        return s;
    }

    int frames, overlap;
    std::atomic<bool> drawing{false};
    // Not atomic, like the slot vectors below: the recorder relies on the pipeline to order the
    // steps that touch them.
    int nextDraw = 0;
    std::vector<int> drawnFor, turnedFor;
    std::vector<std::atomic<int>> finished;
};

TEST(FramePipeline, EveryBlockFinishesOnceFromItsTurnedFramesWhateverTheThreads) {
    // These cover as many slots as the overlap (the tightest ring here), an overlap of one, fewer
    // frames than the overlap, and worker limits of 0 and 1.
    const struct { int frames, overlap, slots, workers; } cases[] = {
        {2000, 4, 22, -1}, {2000, 4, 4, -1}, {500, 4, 9, 0}, {300, 1, 3, -1}, {3, 4, 8, -1}, {1, 4, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, overlap " << c.overlap << ", " << c.slots
                                        << " slots, worker limit " << c.workers);
        limitRenderWorkers(c.workers);
        Recorder r(c.frames, c.overlap, c.slots);
        runFramePipeline(c.frames, c.overlap, c.slots, r.steps());
        EXPECT_EQ(r.nextDraw, c.frames);
        for (const auto& count : r.finished) ASSERT_EQ(count.load(), 1);
    }
    // The last case leaves a limit of 1, which would otherwise carry over into later tests.
    limitRenderWorkers(-1);
}

// Each run has its own recorder, so a step that reached the other run's slots would show up as a
// wrong frame number or a wrong block count.
TEST(FramePipeline, TwoAtOnceBothFinishEveryBlock) {
    Recorder left(3000, 4, 22), right(2000, 4, 22);
    std::thread other([&] { runFramePipeline(2000, 4, 22, right.steps()); });
    runFramePipeline(3000, 4, 22, left.steps());
    // The join comes before the checks so that everything the other thread wrote to its recorder
    // is visible here.
    other.join();
    for (const Recorder* r : {&left, &right}) {
        EXPECT_EQ(r->nextDraw, r->frames);
        for (const auto& count : r->finished) ASSERT_EQ(count.load(), 1);
    }
}

TEST(FramePipeline, AnErrorInAnyStepStopsTheDrawsAndReachesTheCallerOnce) {
    enum class Step { Draw, Turn, Block };
    for (const Step failing : {Step::Draw, Step::Turn, Step::Block}) {
        SCOPED_TRACE(static_cast<int>(failing));
        Recorder r(3000, 4, 30);
        FramePipelineSteps steps = r.steps();
        std::atomic<int> drawsAfterError{0};
        std::atomic<bool> failed{false};
        const auto fail = [&](int index) {
            // Steps may run on several threads, and the exchange lets only the first one to reach
            // index 700 throw.
            if (index == 700 && !failed.exchange(true)) throw std::runtime_error("step failed");
        };
        // The originals are copied out before the members are replaced. A wrapper that called
        // through steps.draw would call itself.
        const auto draw = steps.draw, turn = steps.turn;
        const auto block = steps.finishBlock;
        steps.draw = [&, draw](int frame, int slot) {
            // Counted before fail is called, so the draw that throws is not counted itself: the
            // flag is still false when it gets here.
            if (failed.load()) drawsAfterError.fetch_add(1);
            if (failing == Step::Draw) fail(frame);
            draw(frame, slot);
        };
        steps.turn = [&, turn](int frame, int slot) {
            if (failing == Step::Turn) fail(frame);
            turn(frame, slot);
        };
        steps.finishBlock = [&, block](int b) {
            if (failing == Step::Block) fail(b);
            block(b);
        };
        EXPECT_THROW(runFramePipeline(3000, 4, 30, steps), std::runtime_error);
        EXPECT_TRUE(failed.load());
        // Only a failing draw gives an exact count, because draws run one at a time. When a turn
        // or a block fails, a draw may already be under way on another thread.
        if (failing == Step::Draw) {
            EXPECT_EQ(drawsAfterError.load(), 0);
        }
        EXPECT_LT(r.nextDraw, 3000) << "the run stopped early";
    }
}

TEST(FramePipeline, ProgressRisesOnTheCallingThreadToTheFrameCount) {
    Recorder r(1500, 4, 20);
    FramePipelineSteps steps = r.steps();
    std::vector<int> reports;
    const auto caller = std::this_thread::get_id();
    steps.progress = [&](int turned) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // The plain vector needs no lock as long as the check above holds and each report comes on
        // the calling thread.
        reports.push_back(turned);
    };
    runFramePipeline(1500, 4, 20, steps);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 1500);
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
}

TEST(FramePipeline, TheCallerAloneFinishesWhileEveryWorkerIsHeldElsewhere) {
    std::mutex lock;
    std::condition_variable changed;
    int holding = 0;
    bool release = false;
    // One call for each worker and one for the thread that starts the loop. Every call blocks
    // until released, so no thread can take two, and holding reaches this number only when all of
    // them are occupied.
    const int threads = renderWorkerCount() + 1;
    std::thread other([&] {
        parallelFor(threads, [&](int) {
            std::unique_lock<std::mutex> guard(lock);
            ++holding;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
        });
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // Waiting gives up the mutex, which the held calls need in order to count themselves. The
        // pipeline must not start before all are held, or a free worker could help it.
        changed.wait(guard, [&] { return holding == threads; });
    }
    Recorder r(400, 4, 10);
    runFramePipeline(400, 4, 10, r.steps());
    EXPECT_EQ(r.nextDraw, 400);
    for (const auto& count : r.finished) EXPECT_EQ(count.load(), 1);
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set only after the pipeline has returned, so a run that depended on a worker would hang
        // here instead of passing.
        release = true;
    }
    changed.notify_all();
    other.join();
}

}  // namespace
}  // namespace nimbral
