// The C library's own write, looked up in the library itself: a frame in a shared library for the
// reports' address lines. A sanitizer build puts a write of its own before it, which is what &::write
// then names.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace nimbral::test {

inline void* libcWrite() {
    void* const libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void* const write = libc != nullptr ? ::dlsym(libc, "write") : nullptr;
    if (libc != nullptr) ::dlclose(libc);
    EXPECT_NE(write, nullptr) << "libc.so.6 has no write";
    return write;
}

}  // namespace nimbral::test
