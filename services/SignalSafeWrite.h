// Writing text to standard error from inside a signal handler: write(2) only, no allocation, no lock.
#pragma once

#include <unistd.h>

#include <cstring>

namespace nimbral {

// Writes the whole text, or as much as standard error takes before it fails.
inline void writeToStandardErrorInHandler(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace nimbral
