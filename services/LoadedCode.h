// Which loaded file, and which of its exported functions, holds a code address: found without the
// dynamic loader's lock, so a crash report can name frames while another thread loads a library.
#pragma once

#include <cstdint>

namespace nimbral {

struct CodeLocation {
    const char* fileName = nullptr;    // without its folder; null when no loaded file holds the address
    std::uintptr_t fileBase = 0;       // where that file's mapping starts
    const char* symbolName = nullptr;  // null when the file's dynamic symbol table does not cover the address
    std::uintptr_t symbolStart = 0;
};

// Takes no lock and allocates nothing, so it may run inside a signal handler. The names point into the
// loaded files' own memory and stay valid while those files stay loaded.
CodeLocation locateCode(const void* address);

}  // namespace nimbral
