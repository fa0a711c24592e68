// Damaged and hostile file contents that no store may crash on or silently destroy.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "tests/services/StderrCapture.h"

namespace nimbral::test {

struct HostileFile {
    std::string name;
    std::function<void(const std::filesystem::path&)> write;
};

inline std::vector<HostileFile> hostileFiles() {
    return {
        {"truncated JSON", [](const auto& p) { writeText(p, "{\n  \"presets\": [\n    {\"name\": \"Ca"); }},
        {"binary garbage", [](const auto& p) { writeText(p, std::string("\x7f" "ELF\x02\x01\x00\xff\xfe\x80", 10)); }},
        {"empty file", [](const auto& p) { writeText(p, ""); }},
        {"deep nesting", [](const auto& p) { writeText(p, std::string(200000, '[') + std::string(200000, ']')); }},
        {"invalid UTF-8", [](const auto& p) { writeText(p, "{\"name\": \"\xc3\x28\", \"lastInputDir\": \"\xff\"}"); }},
        {"100 MB file", [](const auto& p) {
             writeText(p, "{");
             std::filesystem::resize_file(p, 100u << 20);  // sparse: cheap to make
         }},
    };
}

// Entries that are not regular files, nor links to one: a store must neither block on them nor take
// them for its file. The links lead into `elsewhere`, to a FIFO and to a folder, and those stay as they
// are. (A link is followed only where no other user could change where it leads: for a link to be
// handled as its own kind of entry, `elsewhere` and the store's folder lie in a PrivateTempDir.)
struct HostileEntry {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    std::filesystem::file_type type;
    std::string logSays;  // what a load says of it
};

inline std::vector<HostileEntry> hostileEntries(const std::filesystem::path& elsewhere) {
    return {
        {"FIFO", [](const auto& p) { ::mkfifo(p.c_str(), 0600); }, std::filesystem::file_type::fifo,
         "not a regular file"},
        {"link to a FIFO",
         [elsewhere](const auto& p) {
             if (!std::filesystem::exists(elsewhere / "fifo")) ::mkfifo((elsewhere / "fifo").c_str(), 0600);
             std::filesystem::create_symlink(elsewhere / "fifo", p);
         },
         std::filesystem::file_type::symlink, "a symbolic link to a FIFO (" + (elsewhere / "fifo").string() + ")"},
        {"link to a folder",
         [elsewhere](const auto& p) {
             std::filesystem::create_directories(elsewhere / "folder");
             std::filesystem::create_symlink(elsewhere / "folder", p);
         },
         std::filesystem::file_type::symlink, "a symbolic link to a folder (" + (elsewhere / "folder").string() + ")"},
        {"folder", [](const auto& p) { std::filesystem::create_directories(p / "inside"); },
         std::filesystem::file_type::directory, "not a regular file"},
    };
}

// What hostileEntries leaves in `elsewhere`: the FIFO and the empty folder alone, untouched.
inline bool onlyTheFifoAndFolderAreThere(const std::filesystem::path& elsewhere) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(elsewhere)) ++entries;
    return entries == 2 && std::filesystem::is_fifo(std::filesystem::symlink_status(elsewhere / "fifo")) &&
           std::filesystem::is_empty(elsewhere / "folder");
}

// Runs body in a child process and reports whether it ended within the time; a child that is still
// blocked then is killed, so a hang fails the test instead of stalling the suite.
inline bool endsWithin(std::chrono::milliseconds limit, const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace nimbral::test
