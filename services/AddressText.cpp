// dladdr-based address descriptions; symbols appear for exported functions (link with -rdynamic for all).
#include "services/AddressText.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace nimbral {

void describeAddress(const void* address, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    out[0] = '\0';
    Dl_info info{};
    const bool found = ::dladdr(address, &info) != 0;
    const auto at = reinterpret_cast<std::uintptr_t>(address);

    const char* module = "?";
    unsigned long long offset = at;
    if (found && info.dli_fbase != nullptr) {
        offset = at - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
            const char* slash = std::strrchr(info.dli_fname, '/');
            module = slash != nullptr ? slash + 1 : info.dli_fname;
        }
    }
    if (found && info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        const auto displacement = static_cast<unsigned long long>(at - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
        std::snprintf(out, size, "%s+0x%llx  %s+0x%llx", module, offset, info.dli_sname, displacement);
    } else {
        std::snprintf(out, size, "%s+0x%llx", module, offset);
    }
}

}  // namespace nimbral
