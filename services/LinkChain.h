// Following a path through symbolic links only where no other user could have changed where it leads.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace nimbral {

struct LinkChainEnd {
    // The entry the path ends at, by a path without links; empty when refusal is set.
    std::filesystem::path path;
    mode_t mode = 0;
    uid_t owner = 0;
    dev_t device = 0;
    ino_t inode = 0;
    // Why the path is not followed: who else could change where it leads, or that it leads nowhere.
    std::string refusal;
};

// Resolves path entry by entry from /, as the system does, reading each link on the way, and judges
// every folder an entry is looked up in (so every folder above each link and above the end, up to /):
// it must belong to this user (the effective uid) or to root and give no other user write permission.
// A group's write permission counts unless the group is this user's own private group; a sticky folder
// such as /tmp counts as writable by others. A path that leads nowhere is refused as well.
LinkChainEnd followWhereOnlyThisUserDecides(const std::filesystem::path& path);

// Whether gid is this user's private group, as Debian makes one per user: it is the user's primary
// group, it bears the user's name, /etc/group names no other member, and no other account in
// /etc/passwd has it as its primary group.
bool isOwnPrivateGroup(gid_t gid);

}  // namespace nimbral
