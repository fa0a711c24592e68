// Every thread that joins runs the same loop and takes whichever job is free: draw the next
// frames (one drawer at a time), else turn a drawn frame; whoever turns the last frame a
// block needs finishes that block, and whoever finishes the last block a frame overlaps
// frees its slot for the frame slotCount later. Counters, not locks, decide who does what;
// a thread with nothing to do sleeps until a frame is drawn or a slot freed.
//
// The threads are gathered afresh for every round of a few frames per thread: between
// rounds the pool's workers go to whatever else waits (the other channel's steps), which
// they could not while held here. Draws, slots and unfinished blocks carry over from one
// round to the next, so a round's end costs only the calling thread's wait for the last
// turns of the round.
#include "FramePipeline.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "WorkerPool.h"

namespace nimbral {
namespace {

constexpr int kSpins = 256;
constexpr int kRoundFramesPerThread = 16;

class FramePipeline {
public:
    FramePipeline(int frameCount, int overlap, int slotCount, const FramePipelineSteps& steps)
        : steps_(steps), frames_(frameCount), overlap_(overlap), slots_(slotCount),
          blockSlots_(slotCount + overlap - 1), lookahead_(renderWorkerCount() + 1),
          caller_(std::this_thread::get_id()), drawableFrame_(static_cast<std::size_t>(slotCount)),
          framePending_(static_cast<std::size_t>(slotCount)), blockPending_(static_cast<std::size_t>(blockSlots_)) {
        for (int s = 0; s < slots_; ++s) drawableFrame_[static_cast<std::size_t>(s)].store(s);
    }

    bool done() const { return nextTurn_.load() >= frames_; }

    // The next round ends once frames up to roundEnd have been claimed for turning.
    void beginRound(int frames) { roundEnd_.store(std::min(frames_, nextTurn_.load() + frames)); }

    void participate() {
        try {
            for (;;) {
                if (aborted_.load()) return;
                report();
                if (drawn_.load() - nextTurn_.load() < lookahead_ && tryDraw()) continue;
                if (tryTurn()) continue;
                if (nextTurn_.load() >= roundEnd_.load()) return;
                idle();
            }
        } catch (...) {
            aborted_.store(true);
            wake(true);
            throw;
        }
    }

    void finish() {
        if (steps_.progress && reported_ < frames_) steps_.progress(frames_);
    }

private:
    std::atomic<int>& at(std::vector<std::atomic<int>>& ring, int index, int size) {
        return ring[static_cast<std::size_t>(index % size)];
    }

    // Each frame drawn or slot freed is work for one thread, so it wakes one; the end of the
    // run (or an error) wakes every sleeper, since each has to leave.
    void wake(bool everyone = false) {
        epoch_.fetch_add(1);
        if (sleepers_.load() == 0) return;
        if (everyone) epoch_.notify_all();
        else epoch_.notify_one();
    }

    // Nothing to do for now. Most such waits last about one draw, so look again for a while
    // before sleeping: the drawer then rarely pays for a wake-up.
    void idle() {
        // The round's end is looked at after the epoch: a round that ends after this look
        // changes the epoch (its last claim wakes everyone), so the wait below returns at once.
        const unsigned seen = epoch_.load();
        if (aborted_.load() || nextTurn_.load() >= roundEnd_.load() ||
            nextTurn_.load() < std::min(drawn_.load(), roundEnd_.load()) || canDraw())
            return;
        for (int spin = 0; spin < kSpins; ++spin) {
            if (epoch_.load(std::memory_order_relaxed) != seen) return;
            pause();
        }
        sleepers_.fetch_add(1);
        epoch_.wait(seen);
        sleepers_.fetch_sub(1);
    }

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    void report() {
        if (!steps_.progress || std::this_thread::get_id() != caller_) return;
        const int turned = turned_.load();
        if (turned > reported_) {
            reported_ = turned;
            steps_.progress(turned);
        }
    }

    bool canDraw() {
        const int d = drawn_.load();
        return !drawing_.load() && d < frames_ && at(drawableFrame_, d, slots_).load() == d;
    }

    // Draws while frames are wanted and slots are free. A slot freed while the role was
    // taken is not missed: releasing the role wakes a thread when a slot is free.
    bool tryDraw() {
        if (drawing_.exchange(true)) return false;
        bool drew = false;
        int d = drawn_.load();
        try {
            for (; d < frames_ && !aborted_.load(); ++d) {
                if (at(drawableFrame_, d, slots_).load(std::memory_order_acquire) != d) break;
                if (drew && d - nextTurn_.load() >= lookahead_) break;
                at(framePending_, d, slots_).store(overlap_);
                const int firstBlock = d == 0 ? 0 : d + overlap_ - 1;
                for (int b = firstBlock; b < d + overlap_; ++b)
                    at(blockPending_, b, blockSlots_).store(std::min(b, frames_ - 1) - std::max(0, b - overlap_ + 1) + 1);
                steps_.draw(d, d % slots_);
                drawn_.store(d + 1, std::memory_order_release);
                drew = true;
                wake();
            }
        } catch (...) {
            aborted_.store(true);  // before the role is free, so no later draw starts
            drawing_.store(false);
            throw;
        }
        drawing_.store(false);
        if (d < frames_ && at(drawableFrame_, d, slots_).load() == d) wake();
        return drew;
    }

    bool tryTurn() {
        const int end = roundEnd_.load();
        int t = nextTurn_.load();
        do {
            if (t >= end || t >= drawn_.load(std::memory_order_acquire)) return false;
        } while (!nextTurn_.compare_exchange_weak(t, t + 1));
        if (t + 1 == end) wake(true);  // every sleeper leaves the round
        steps_.turn(t, t % slots_);
        turned_.fetch_add(1);
        for (int b = t; b < t + overlap_; ++b)
            if (at(blockPending_, b, blockSlots_).fetch_sub(1, std::memory_order_acq_rel) == 1) finishBlock(b);
        return true;
    }

    void finishBlock(int b) {
        steps_.finishBlock(b);
        const int last = std::min(b, frames_ - 1);
        for (int f = std::max(0, b - overlap_ + 1); f <= last; ++f) {
            if (at(framePending_, f, slots_).fetch_sub(1, std::memory_order_acq_rel) == 1) {
                at(drawableFrame_, f, slots_).store(f + slots_, std::memory_order_release);
                wake();
            }
        }
    }

    const FramePipelineSteps& steps_;
    const int frames_, overlap_, slots_, blockSlots_, lookahead_;
    const std::thread::id caller_;
    int reported_ = 0;  // the calling thread's alone

    std::atomic<bool> aborted_{false};
    std::atomic<bool> drawing_{false};
    std::atomic<int> drawn_{0};     // frames drawn, written by the drawer only
    std::atomic<int> nextTurn_{0};  // the next frame to claim for turning
    std::atomic<int> roundEnd_{0};  // no frame from here on is claimed this round
    std::atomic<int> turned_{0};
    std::atomic<unsigned> epoch_{0};  // changes whenever an idle thread may find work
    std::atomic<int> sleepers_{0};
    // Per slot: the frame it may next be drawn for, and the blocks still to read its frame.
    std::vector<std::atomic<int>> drawableFrame_, framePending_;
    // Per block, in a ring of slotCount + overlap - 1: its frames still to be turned. Block
    // b + ring is set up when frame b + slotCount is drawn, after frame b's slot is free,
    // so after block b has finished.
    std::vector<std::atomic<int>> blockPending_;
};

}  // namespace

void runFramePipeline(int frameCount, int overlap, int slotCount, const FramePipelineSteps& steps) {
    if (frameCount <= 0) return;
    FramePipeline pipeline(frameCount, std::max(1, overlap), std::max(slotCount, overlap), steps);
    const int threads = renderWorkerCount() + 1;
    while (!pipeline.done()) {
        pipeline.beginRound(kRoundFramesPerThread * threads);
        parallelFor(threads, [&](int) { pipeline.participate(); });
    }
    pipeline.finish();
}

}  // namespace nimbral
