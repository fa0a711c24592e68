// The allocator's heaps limited to a few for the whole program.
#include "services/AllocatorArenas.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace nimbral {

bool limitAllocatorArenas() {
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return false;
    if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "arena_max"))
        return false;
    return ::mallopt(M_ARENA_MAX, kAllocatorArenas) == 1;
}

}  // namespace nimbral
