// A small tmpfs mounted over a folder for the length of a test: a disk that is read-only or full for
// real. Only where this process may mount file systems (as root); mounted() says whether it is there.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace nimbral::test {

class ScratchMount {
public:
    // size as tmpfs takes it ("1m", "64k"); mode that of the disk's top folder, as tmpfs takes it (its
    // own is 1777, which anyone may write in).
    ScratchMount(const std::filesystem::path& folder, const std::string& size, bool readOnly,
                 const std::string& mode = "1777")
        : folder_(folder) {
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + size + ",mode=" + mode;
        mounted_ = ::mount("nimbral-test", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
    }
    ~ScratchMount() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    bool mounted() const { return mounted_; }
    // Turns a disk mounted writable read-only, with what was written on it still there.
    bool makeReadOnly() {
        return mounted_ && ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace nimbral::test
