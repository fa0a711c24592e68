// Alternate signal stacks from the page allocator, each with a guard page below it.
#include "core/ThreadSignalStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace nimbral {

namespace {

// Room for the crash handler's lines and an unwinder walking 64 frames, well above what the kernel's
// own signal frame takes on any processor.
std::size_t handlerStackBytes() {
    const long least = ::sysconf(_SC_MINSIGSTKSZ);
    return std::max<std::size_t>(64 * 1024, least > 0 ? 4 * static_cast<std::size_t>(least) : 0);
}

std::size_t guardBytes() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

}  // namespace

ThreadSignalStack::ThreadSignalStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    const std::size_t guard = guardBytes();
    const std::size_t usable = (handlerStackBytes() + guard - 1) / guard * guard;
    void* mapping = ::mmap(nullptr, guard + usable, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                           -1, 0);
    if (mapping == MAP_FAILED) return;
    // Stacks grow down: a handler that overruns its stack meets the guard page, not other memory.
    ::mprotect(mapping, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + guard;
    stack.ss_size = usable;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(mapping, guard + usable);
        return;
    }
    mapping_ = mapping;
    mappedBytes_ = guard + usable;
}

ThreadSignalStack::~ThreadSignalStack() {
    if (mapping_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(mapping_, mappedBytes_);
}

void ThreadSignalStack::keepForThisThread() {
    static thread_local ThreadSignalStack* kept = new ThreadSignalStack;
    (void)kept;
}

}  // namespace nimbral
