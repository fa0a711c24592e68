// A fresh folder that no other user could change, nor any folder above it: stores follow links only
// there. The system temp folder is writable by everyone, so it is made in this user's home folder (the
// account's, not $HOME, which tests move) or else in the working folder, and removed with everything
// in it. path() is empty when neither qualifies; whyNone() then says why.
#pragma once

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "services/LinkChain.h"

namespace nimbral::test {

class PrivateTempDir {
public:
    PrivateTempDir() {
        std::error_code ec;
        for (const std::filesystem::path& base : {accountHome(), std::filesystem::current_path(ec)}) {
            if (base.empty()) continue;
            const LinkChainEnd end = followWhereOnlyThisUserDecides(base);
            if (!end.refusal.empty()) {
                whyNone_ += base.string() + ": " + end.refusal + "; ";
                continue;
            }
            std::string pattern = (end.path / ".nimbral-test-XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr) {
                path_ = pattern;
                return;
            }
            whyNone_ += base.string() + ": no folder can be made there; ";
        }
    }
    ~PrivateTempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::string& whyNone() const { return whyNone_; }

private:
    static std::filesystem::path accountHome() {
        const struct passwd* account = ::getpwuid(::geteuid());
        return account != nullptr && account->pw_dir != nullptr ? std::filesystem::path(account->pw_dir)
                                                                 : std::filesystem::path();
    }

    std::filesystem::path path_;
    std::string whyNone_;
};

// Skips the test when there is no such folder here.
#define NIMBRAL_NEEDS_PRIVATE_DIR(dir) \
    if ((dir).path().empty()) GTEST_SKIP() << "no folder that only this user can change: " << (dir).whyNone()

}  // namespace nimbral::test
