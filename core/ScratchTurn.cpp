// One process-wide timed lock: waiting callers wake every few milliseconds to see whether their render was cancelled.
#include "ScratchTurn.h"

#include <chrono>
#include <mutex>

namespace nimbral {
namespace {

std::timed_mutex& turnLock() {
    static std::timed_mutex lock;
    return lock;
}

}  // namespace

ScratchTurn::ScratchTurn(const CancelCheck& cancel) {
    cancel.poll();
    while (!turnLock().try_lock_for(std::chrono::milliseconds(20))) cancel.poll();
}

ScratchTurn::~ScratchTurn() { turnLock().unlock(); }

}  // namespace nimbral
