// Input load workers of every controller, counted until they end. A closed controller does not wait
// for a load that may hang on a slow or stalled disk: the worker keeps its own share of the engine
// and finishes on its own, and the program waits a little for it before it exits.
#pragma once

#include <chrono>

namespace nimbral {

// Held by a load worker for as long as it runs.
class RunningLoad {
 public:
  RunningLoad();
  ~RunningLoad();
  RunningLoad(const RunningLoad&) = delete;
  RunningLoad& operator=(const RunningLoad&) = delete;
};

// True when no load worker runs any more, waiting up to `wait` for the last to end.
bool waitForLoadWorkers(std::chrono::milliseconds wait);

}  // namespace nimbral
