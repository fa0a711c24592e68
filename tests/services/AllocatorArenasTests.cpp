// The allocator's heaps: threads started after the limit share a few instead of taking one each.
#include <gtest/gtest.h>

#include <unistd.h>

#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "services/AllocatorArenas.h"
#include "tests/support/SanitizerBuild.h"

namespace nimbral {
namespace {

// The heap a small block came from: the program's own data segment, or one of the 64-MiB-aligned heaps the
// allocator maps for other threads.
std::uintptr_t heapOf(const void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const auto top = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (address < top && top - address < (std::uintptr_t{1} << 32)) return 0;
    return address & ~((std::uintptr_t{1} << 26) - 1);
}

// How many heaps the blocks of `threads` threads, each allocating while all the others are alive, came from.
int heapsUsedByThreads(int threads) {
    std::vector<void*> blocks(static_cast<std::size_t>(threads));
    std::barrier allAllocated(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&, i] {
            blocks[static_cast<std::size_t>(i)] = std::malloc(64);
            allAllocated.arrive_and_wait();
        });
    for (auto& thread : running) thread.join();
    std::set<std::uintptr_t> heaps;
    for (void* block : blocks) heaps.insert(heapOf(block));
    for (void* block : blocks) std::free(block);
    return static_cast<int>(heaps.size());
}

// Each case runs in a program of its own (the threadsafe style starts the test binary again), so no heap
// that earlier tests made is there to be shared.
TEST(AllocatorArenas, ThreadsStartedAfterTheLimitShareAFewHeaps) {
    if (test::kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer replaces the C library's allocator, whose heaps the limit sets and this "
                        "test counts";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::unsetenv("MALLOC_ARENA_MAX");
    ::unsetenv("GLIBC_TUNABLES");
    EXPECT_EXIT(
        {
            const bool limited = limitAllocatorArenas();
            std::exit(limited && heapsUsedByThreads(12) <= kAllocatorArenas ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Without the limit the same threads take heaps of their own: what the check above would miss.
    EXPECT_EXIT(std::exit(heapsUsedByThreads(12) > kAllocatorArenas ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(AllocatorArenas, ANumberChosenByWhoeverStartedTheProgramStands) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("MALLOC_ARENA_MAX", "8", 1);
    EXPECT_EXIT(std::exit(limitAllocatorArenas() ? 1 : 0), testing::ExitedWithCode(0), "");
    ::unsetenv("MALLOC_ARENA_MAX");
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=8", 1);
    EXPECT_EXIT(std::exit(limitAllocatorArenas() ? 1 : 0), testing::ExitedWithCode(0), "");
    ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace nimbral
