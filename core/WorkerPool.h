// Shared render workers: independent pieces of one step spread over the cores.
#pragma once

#include <functional>

namespace nimbral {

// Threads the pool keeps besides the callers: two fewer than the cores (at least one),
// so the two channel threads plus the pool leave the interface a core of its own.
int renderWorkerCount();

// At most this many pool workers help any one call (0: callers work alone); negative
// restores the default, every worker. Renders give the same samples whatever the limit;
// benchmarks and tests use it to show that.
void limitRenderWorkers(int count);

// Runs task(0) ... task(count - 1) on the calling thread and the pool's workers and
// returns once all have finished. Tasks must not depend on one another; whatever they
// write must not depend on which thread runs them. Several callers may share the pool
// at once. An exception from a task is rethrown here once every started task is done.
void parallelFor(int count, const std::function<void(int)>& task);

}  // namespace nimbral
