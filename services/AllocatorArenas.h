// How many separate heaps the C library's allocator keeps for the program's threads.
#pragma once

namespace nimbral {

// The most heaps the allocator shares out among the program's threads.
inline constexpr int kAllocatorArenas = 2;

// Lets the allocator keep at most kAllocatorArenas heaps, unless whoever started the program chose a number
// (MALLOC_ARENA_MAX, or the arena_max tunable). By default it makes up to eight heaps a core, one for each
// thread that allocates while the others are busy: every render's channel and pool threads, the window's
// painting threads. Each heap keeps what its threads freed for itself, so a long session held tens of
// megabytes of free space that no other thread could use. Call it first thing, before any thread starts.
// Returns whether the limit was set.
bool limitAllocatorArenas();

}  // namespace nimbral
