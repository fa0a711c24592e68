// Several copies of the program working on the same files at the same time: each is a process of its
// own (forked), and what each has to tell comes back as text through a file.
#pragma once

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

}  // namespace nimbral::test
