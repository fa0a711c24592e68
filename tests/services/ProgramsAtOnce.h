// Several copies of the program working on the same files at the same time: each is a process of its
// own (forked), and what each has to tell comes back as text through a file; and one that saves without
// pause.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/services/StderrCapture.h"

namespace nimbral::test {

// Runs body(0) ... body(count - 1) in count processes at once and returns what each returned, in that
// order; a process that did not end normally returns "(ended by signal or status <n>)". The reports
// are kept in folder while they wait to be read.
inline std::vector<std::string> runProgramsAtOnce(int count, const std::filesystem::path& folder,
                                                  const std::function<std::string(int program)>& body) {
    const auto reportOf = [&](int program) { return folder / (".report-" + std::to_string(program)); };
    std::vector<pid_t> children;
    for (int program = 0; program < count; ++program) {
        const pid_t child = ::fork();
        if (child == 0) {
            int status = 1;
            try {
                writeText(reportOf(program), body(program));
                status = 0;
            } catch (...) {
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    std::vector<std::string> reports;
    for (int program = 0; program < count; ++program) {
        int status = 0;
        ::waitpid(children[static_cast<std::size_t>(program)], &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            reports.push_back(readText(reportOf(program)));
        } else {
            reports.push_back("(ended by signal or status " + std::to_string(status) + ")");
        }
        std::filesystem::remove(reportOf(program));
    }
    return reports;
}

// While alive, another process replaces `file` again and again, as fast as it can, with a new file of
// the same contents renamed over it (as a save does, without the lock and without syncing): a copy of
// the program that never stops saving, so that a check of the file and a read of it rarely see the same one.
class FileReplacedAgainAndAgain {
public:
    FileReplacedAgainAndAgain(const std::filesystem::path& file, const std::string& contents)
        : temp_(file.parent_path() / ("." + file.filename().string() + ".again")) {
        const auto identity = [&] {
            struct stat info{};
            ::stat(file.c_str(), &info);
            return info.st_ino;
        };
        const ino_t before = identity();
        child_ = ::fork();
        if (child_ == 0) {
            for (;;) {
                const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0) ::_exit(1);
                const bool written = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
                ::close(fd);
                if (!written || ::rename(temp_.c_str(), file.c_str()) != 0) ::_exit(1);
            }
        }
        // Under way once the file has been replaced.
        while (child_ > 0 && identity() == before && ::waitpid(child_, nullptr, WNOHANG) == 0) ::usleep(100);
    }
    ~FileReplacedAgainAndAgain() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        ::unlink(temp_.c_str());
    }
    FileReplacedAgainAndAgain(const FileReplacedAgainAndAgain&) = delete;
    FileReplacedAgainAndAgain& operator=(const FileReplacedAgainAndAgain&) = delete;

private:
    std::filesystem::path temp_;
    pid_t child_ = -1;
};

}  // namespace nimbral::test
