// A library whose constructor takes a minute: while it runs, the loading thread holds the dynamic
// loader's lock. It tells the file descriptor named by NIMBRAL_TEST_LOADING_FD when it has begun.
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void loadSlowly() {
    if (const char* fd = std::getenv("NIMBRAL_TEST_LOADING_FD")) {
        const char started = 'L';
        [[maybe_unused]] const ssize_t written = ::write(std::atoi(fd), &started, 1);
    }
    ::sleep(60);
}

}  // namespace
