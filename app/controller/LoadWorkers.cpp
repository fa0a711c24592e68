// The process-wide count of running load workers.
#include "app/controller/LoadWorkers.h"

#include <condition_variable>
#include <mutex>

namespace nimbral {

namespace {

struct LoadCount {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

// Never destroyed: a worker that outlives the program's own teardown may still count down.
LoadCount& loadCount() {
  static auto* count = new LoadCount();
  return *count;
}

}  // namespace

RunningLoad::RunningLoad() {
  std::lock_guard lock(loadCount().mutex);
  ++loadCount().running;
}

RunningLoad::~RunningLoad() {
  LoadCount& count = loadCount();
  std::lock_guard lock(count.mutex);
  --count.running;
  count.ended.notify_all();
}

bool waitForLoadWorkers(std::chrono::milliseconds wait) {
  LoadCount& count = loadCount();
  std::unique_lock lock(count.mutex);
  return count.ended.wait_for(lock, wait, [&] { return count.running == 0; });
}

}  // namespace nimbral
