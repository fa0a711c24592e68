// Shared render workers: independent pieces of one step spread over the cores.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace nimbral {

// Threads the pool keeps besides the callers: two fewer than the cores the process may run on
// (at least one), so the two channel threads plus the pool leave the interface a core of its own.
int renderWorkerCount();

// Marks the calling thread as batch work for the scheduler: a render thread keeps the window's
// weight, so it gets its fair share of the cores however busy the window or the machine is, but
// it never takes a core from a thread that wakes (the window's painting, input and accessibility
// bridge run at once). A lower priority instead starved renders behind the window's own software
// painting. Every pool worker runs so; render threads call it when they start.
void runAsBatchWork();

// At most this many pool workers help any one call (0: callers work alone); negative
// restores the default, every worker. Renders give the same samples whatever the limit;
// benchmarks and tests use it to show that.
void limitRenderWorkers(int count);

// Runs task(0) ... task(count - 1) on the calling thread and the pool's workers and
// returns once all have finished. Tasks must not depend on one another; whatever they
// write must not depend on which thread runs them. Several callers may share the pool
// at once. An exception from a task is rethrown here once every started task is done.
void parallelFor(int count, const std::function<void(int)>& task);

// Scratch objects (transforms, per-bin arrays) for whichever thread runs the next task of
// a parallelFor: made on first need, handed back after the task, reused by the next one.
template <class T>
class ScratchShelf {
public:
    explicit ScratchShelf(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}

    // Runs use(scratch) with a scratch object no other thread holds meanwhile.
    template <class Use>
    void with(Use&& use) {
        std::unique_ptr<T> scratch;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!free_.empty()) {
                scratch = std::move(free_.back());
                free_.pop_back();
            }
        }
        if (!scratch) scratch = make_();
        use(*scratch);
        std::lock_guard<std::mutex> guard(lock_);
        free_.push_back(std::move(scratch));
    }

private:
    std::function<std::unique_ptr<T>()> make_;
    std::mutex lock_;
    std::vector<std::unique_ptr<T>> free_;
};

}  // namespace nimbral
