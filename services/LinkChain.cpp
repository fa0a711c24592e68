// A path resolved by hand, one looked-up entry at a time, so that each folder on the way can be judged.
#include "services/LinkChain.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace nimbral {

namespace {

// As many links as the kernel follows in one lookup before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// Each part is a single name taken from a relative path, never an absolute one, which /= would let
// replace everything before it. An empty list gives "/".
std::filesystem::path joined(const std::vector<std::string>& parts) {
    std::filesystem::path folder("/");
    for (const std::string& part : parts) folder /= part;
    return folder;
}

// Why another user could change the entries of folder; empty when none could.
std::string whyOthersCanChange(const std::filesystem::path& folder) {
    // lstat judges the entry itself, so a link put in the folder's place would not be judged by
    // its target.
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0)
        return "the link cannot be followed at " + folder.string() + ": " + std::strerror(errno);
    // Root is accepted as owner because it can change any entry whatever the owner.
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return "the link passes through " + folder.string() + ", which belongs to another user";
    const std::string writable = "the link passes through " + folder.string() + ", which other users can write";
    // The sticky bit only keeps others from removing what is not theirs: they can still add entries.
    if ((info.st_mode & (S_IWOTH | S_ISVTX)) != 0) return writable;
    // Group write is accepted only when the group is this user's alone and the folder has no
    // access list; any list refuses it, whatever it grants.
    if ((info.st_mode & S_IWGRP) != 0) {
        if (!isOwnPrivateGroup(info.st_gid)) return writable;
        // With an access list the group bits are its mask, and named users behind it may write.
        if (::lgetxattr(folder.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) return writable;
    }
    return {};
}

// readlink cuts a long target short without an error, so only a result smaller than the buffer is
// known to be whole. A hint of 10 gives 12 bytes, and a 10-byte target then fits with room to
// spare. Returns an empty string when the link cannot be read.
std::string readLinkText(const std::filesystem::path& link, std::size_t sizeHint) {
    std::vector<char> text(sizeHint + 2);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < text.size()) return std::string(text.data(), static_cast<std::size_t>(n));
        text.resize(text.size() * 2);  // the link changed since its size was read
    }
}

// Reached only with refusal empty, since every refusal returns at once. The mode, owner, device
// and inode are those lstat gave for the entry itself.
LinkChainEnd ended(LinkChainEnd end, const std::filesystem::path& entry, const struct stat& info) {
    end.path = entry;
    end.mode = info.st_mode;
    end.owner = info.st_uid;
    end.device = info.st_dev;
    end.inode = info.st_ino;
    return end;
}

}  // namespace

bool isOwnPrivateGroup(gid_t gid) {
    const uid_t uid = ::geteuid();
    struct passwd account{};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A failed lookup counts as not private, so doubt leads to refusal.
    if (::getpwuid_r(uid, &account, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    if (account.pw_gid != gid) return false;
    const std::string name = account.pw_name;
    struct group entry{};
    struct group* group = nullptr;
    std::vector<char> groupBuffer(65536);
    if (::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &group) != 0 || group == nullptr) return false;
    if (name != entry.gr_name) return false;
    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        if (name != *member) return false;
    // Another account whose primary group it is would be a member without being listed.
    std::FILE* accounts = std::fopen("/etc/passwd", "re");
    if (accounts == nullptr) return true;
    bool alone = true;
    struct passwd other{};
    struct passwd* read = nullptr;
    std::vector<char> line(16384);
    // An account with another name but the same uid is still this user and does not count as
    // another member.
    while (::fgetpwent_r(accounts, &other, line.data(), line.size(), &read) == 0 && read != nullptr)
        if (other.pw_gid == gid && other.pw_uid != uid) alone = false;
    std::fclose(accounts);
    return alone;
}

// Moves names from pending, those still to look up, to resolved, the link-free folders already
// passed. Each folder is judged before a name in it is looked up.
LinkChainEnd followWhereOnlyThisUserDecides(const std::filesystem::path& path) {
    LinkChainEnd end;
    std::error_code error;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::current_path(error) / path;
    if (error) {
        end.refusal = "the link cannot be followed: " + error.message();
        return end;
    }
    std::deque<std::string> pending;
    for (const auto& part : absolute.relative_path()) pending.push_back(part.string());
    std::vector<std::string> resolved;
    std::filesystem::path followedLink = absolute;
    // Starts empty, which equals no folder, so "/" is judged on the first round.
    std::filesystem::path judged;
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        const std::filesystem::path folder = joined(resolved);
        if (folder != judged) {
            end.refusal = whyOthersCanChange(folder);
            if (!end.refusal.empty()) return end;
            judged = folder;
        }
        // A trailing slash leaves an empty last name: "/home/u/" has u itself judged as a folder,
        // while "/home/u" ends at u without that.
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // resolved holds no links, so dropping its last name gives the true parent; at "/"
            // there is nothing to drop.
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        const std::filesystem::path entry = folder / name;
        // Must be called before pending changes, as it appends the names still waiting to show the
        // full intended path.
        const auto missing = [&] {
            std::filesystem::path intended = entry;
            for (const std::string& rest : pending) intended /= rest;
            return "the link " + followedLink.string() + " leads to " + intended.lexically_normal().string() +
                   ", which does not exist";
        };
        struct stat info{};
        if (::lstat(entry.c_str(), &info) != 0) {
            end.refusal = errno == ENOENT || errno == ENOTDIR
                              ? missing()
                              : "the link cannot be followed at " + entry.string() + ": " + std::strerror(errno);
            return end;
        }
        if (S_ISLNK(info.st_mode)) {
            // Counts links over the whole walk, so two links naming each other end here at the
            // 41st.
            if (++links > kMaxLinks) {
                end.refusal = "the link " + absolute.string() + " leads through more than " +
                              std::to_string(kMaxLinks) + " links";
                return end;
            }
            const std::filesystem::path target = readLinkText(entry, static_cast<std::size_t>(info.st_size));
            if (target.empty()) {
                end.refusal = missing();
                return end;
            }
            // A relative target starts from the link's own folder, which resolved still names
            // because the link was never added to it.
            if (target.is_absolute()) resolved.clear();
            std::vector<std::string> parts;
            for (const auto& part : target.relative_path()) parts.push_back(part.string());
            // The target's names go before those still waiting. With /home/u/a/c and a linking to
            // ../v, pending becomes "..", "v", "c" and the walk reaches /home/v/c.
            pending.insert(pending.begin(), parts.begin(), parts.end());
            followedLink = entry;
            continue;
        }
        // Only a name with more after it has to be a folder; the last one may be of any type but a
        // link.
        if (!pending.empty()) {
            if (!S_ISDIR(info.st_mode)) {
                end.refusal = missing();
                return end;
            }
            resolved.push_back(name);
            continue;
        }
        return ended(std::move(end), entry, info);
    }
    // The path named a folder (or /) by its own name.
    const std::filesystem::path folder = joined(resolved);
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0) {
        end.refusal = "the link cannot be followed at " + folder.string() + ": " + std::strerror(errno);
        return end;
    }
    return ended(std::move(end), folder, info);
}

}  // namespace nimbral
