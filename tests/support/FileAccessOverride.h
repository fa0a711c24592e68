// Root opens any file whatever its permissions (the capabilities CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), so a test of what a person without read permission meets takes them away
// first. Capabilities belong to each thread: only the calling thread, and the threads it starts
// while they are away, meet permissions as an ordinary user does.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nimbral::test {

class WithoutFileAccessOverride {
public:
    WithoutFileAccessOverride() {
        if (::syscall(SYS_capget, header(), saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        changed_ = ::syscall(SYS_capset, header(), lowered) == 0;
    }
    ~WithoutFileAccessOverride() {
        if (changed_) ::syscall(SYS_capset, header(), saved_);
    }
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;

private:
    static __user_cap_header_struct* header() {
        static thread_local __user_cap_header_struct h;
        h = {_LINUX_CAPABILITY_VERSION_3, 0};
        return &h;
    }
    __user_cap_data_struct saved_[2] = {};
    bool changed_ = false;
};

}  // namespace nimbral::test
