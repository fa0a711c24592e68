// Captures what this process writes to standard error (fd 2) while in scope.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"

namespace nimbral::test {

// Points fd 2 at a file in its own temporary directory, so output written straight to the
// descriptor is caught as well as stdio's. text() rereads that file from the start through a
// separate stream, so a call consumes nothing and later calls return the earlier output too. The
// destructor puts the saved descriptor back.
class StderrCapture {
public:
    StderrCapture() {
        // Text still buffered from before the capture goes to the old destination, not into the
        // file.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    std::string text() {
        std::fflush(stderr);
        std::ifstream in(file_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    // Must stay declared before file_, whose initializer calls dir_.file(): members are
    // initialized in declaration order.
    TempDir dir_;
    std::string file_ = dir_.file("stderr.txt");
    int saved_ = -1;
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace nimbral::test
