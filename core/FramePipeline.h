// An overlap-add over frames with no barrier between rounds: frames are drawn one after
// another in frame order, turned on whichever core is free, and each block of the output is
// finished as soon as every frame overlapping it has been turned.
#pragma once

#include <functional>

namespace nimbral {

// Frame f overlaps blocks f .. f + overlap - 1, so block b gathers frames
// max(0, b - overlap + 1) .. min(b, frameCount - 1), and there are frameCount + overlap - 1
// blocks. A drawn frame holds slot f % slotCount until every block it overlaps is finished.
struct FramePipelineSteps {
    // Fills frame f's slot. Frames are drawn in order, never two at once.
    std::function<void(int frame, int slot)> draw;
    // Works on frame f's slot alone; any thread, any order, several at once.
    std::function<void(int frame, int slot)> turn;
    // Reads the slots of the frames block b gathers (every one turned); blocks may finish
    // in any order and at once, never the same block twice.
    std::function<void(int block)> finishBlock;
    // Optional: the number of frames turned so far, rising, on the calling thread only.
    std::function<void(int turned)> progress;
};

// Runs the steps on the calling thread and any free render workers (see WorkerPool.h), which
// are gathered again every few frames so that other work waiting for them is not held up, and
// returns once every block is finished; the calling thread alone also gets to the end. An
// exception from a step stops the run: no draw starts after it, every thread leaves, and the
// exception is rethrown here once. slotCount must be at least overlap.
void runFramePipeline(int frameCount, int overlap, int slotCount, const FramePipelineSteps& steps);

}  // namespace nimbral
