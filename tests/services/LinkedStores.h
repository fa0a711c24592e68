// A store's file kept behind a symbolic link in the ways people keep one (a set of dotfiles, a link
// farm, a folder of their private group) and in the ways a link can be changed by someone else (a
// folder others can write, a sticky one) or lead nowhere; and a record of everything under a folder, to
// show that a refused link left all of it as it was.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/services/StderrCapture.h"

namespace nimbral::test {

// Whether this user's primary group is their own, as Debian gives every user one: the group bears the
// user's name and lists no one else.
inline bool primaryGroupIsPrivate() {
    const struct passwd* account = ::getpwuid(::geteuid());
    const struct group* group = account != nullptr ? ::getgrgid(account->pw_gid) : nullptr;
    if (group == nullptr || std::string(group->gr_name) != account->pw_name) return false;
    for (char** member = group->gr_mem; *member != nullptr; ++member)
        if (std::string(*member) != account->pw_name) return false;
    return true;
}

inline std::filesystem::path folderWithMode(const std::filesystem::path& folder, std::filesystem::perms mode) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, mode);
    return folder;
}

struct LinkedStoreCase {
    std::string name;
    // Puts contents in a file under base, 0600, and the store's path `at` (in base / "data") in front of
    // it; returns the file that holds them (none for a link that leads nowhere).
    std::function<std::filesystem::path(const std::filesystem::path& base, const std::filesystem::path& at,
                                        const std::string& contents)>
        make;
    // Empty when the store reads and saves through it; else the path its refusal names, below base.
    std::string refusalNames;
};

inline std::filesystem::path privateFile(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    writeText(file, contents);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return file;
}

inline std::vector<LinkedStoreCase> linkedStoreCases() {
    namespace fs = std::filesystem;
    const fs::perms groupFolder = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                  fs::perms::others_exec;
    std::vector<LinkedStoreCase> cases = {
        {"a plain file kept private",
         [](const fs::path&, const fs::path& at, const std::string& contents) { return privateFile(at, contents); },
         ""},
        {"a link into one's own dotfiles",
         [](const fs::path& base, const fs::path& at, const std::string& contents) {
             const fs::path file = privateFile(base / "dotfiles" / "nimbral" / "store.json", contents);
             fs::create_symlink("../dotfiles/nimbral/store.json", at);
             return file;
         },
         ""},
        {"a link to a link through a folder link, as a link farm makes them",
         [](const fs::path& base, const fs::path& at, const std::string& contents) {
             const fs::path file = privateFile(base / "dotfiles" / "nimbral" / "store.json", contents);
             fs::create_symlink(base / "dotfiles" / "nimbral", base / "farm");
             fs::create_symlink(base / "farm" / "store.json", base / "hop");
             fs::create_symlink(base / "hop", at);
             return file;
         },
         ""},
        {"a link to a file that someone else's folder turned into a link to one's notes",
         [](const fs::path& base, const fs::path& at, const std::string& contents) {
             const fs::path notes = privateFile(base / "notes.txt", contents);
             const fs::path shared = folderWithMode(base / "shared", fs::perms::all);
             fs::create_symlink(notes, shared / "store.json");
             fs::create_symlink(shared / "store.json", at);
             return notes;
         },
         "shared"},
        {"a link to a file in a sticky folder",
         [](const fs::path& base, const fs::path& at, const std::string& contents) {
             const fs::path sticky = folderWithMode(base / "sticky", fs::perms::all | fs::perms::sticky_bit);
             const fs::path file = privateFile(sticky / "store.json", contents);
             fs::create_symlink(file, at);
             return file;
         },
         "sticky"},
        {"a link that leads nowhere",
         [](const fs::path& base, const fs::path& at, const std::string&) {
             fs::create_directories(base / "dotfiles");
             fs::create_symlink(base / "dotfiles" / "store.json", at);
             return fs::path();
         },
         "dotfiles/store.json"},
    };
    // A private group's umask of 002 makes a folder of dotfiles 0775: its group is this user alone.
    if (primaryGroupIsPrivate())
        cases.push_back({"a link into a 0775 folder of one's private group",
                         [groupFolder](const fs::path& base, const fs::path& at, const std::string& contents) {
                             const fs::path file = privateFile(base / "dotfiles" / "store.json", contents);
                             fs::permissions(base / "dotfiles", groupFolder);
                             fs::create_symlink(file, at);
                             return file;
                         },
                         ""});
    return cases;
}

// Every entry under folder with what it is: its kind, its file's identity, mode and bytes, or where a
// link leads.
inline std::map<std::string, std::string> everythingUnder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat info{};
        ::lstat(entry.path().c_str(), &info);
        std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_ino);
        if (S_ISLNK(info.st_mode)) what += " -> " + std::filesystem::read_symlink(entry.path()).string();
        if (S_ISREG(info.st_mode)) what += " " + readText(entry.path());
        found[std::filesystem::relative(entry.path(), folder).string()] = what;
    }
    return found;
}

inline mode_t permissionBits(const std::filesystem::path& file) {
    struct stat info{};
    ::stat(file.c_str(), &info);
    return info.st_mode & 07777;
}

}  // namespace nimbral::test
