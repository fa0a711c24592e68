// Per-user crop folder, crop names and stale-file clean-up. The folder may sit in a
// shared /tmp, so it is checked for owner and mode, and nothing in it is followed.
#include "audio/CropTempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/StaleFiles.h"

namespace nimbral {
namespace {

constexpr const char* kCropPrefix = "nimbral_crop_";
constexpr std::size_t kCropPrefixLength = 13;

std::atomic<std::uint32_t> cropNameCounter{0};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Creates the folder with mode 0700, or accepts an existing one only when it is a real
// folder (not a link) of this user; a folder of ours with a looser mode is tightened.
bool makePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const FdCloser dir{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) return false;
    struct stat info {};
    if (::fstat(dir.fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    if ((info.st_mode & 0077) != 0 && ::fchmod(dir.fd, 0700) != 0) return false;
    return true;
}

std::string folderLocation() {
    namespace fs = std::filesystem;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime != nullptr && runtime[0] == '/' && fs::is_directory(runtime, error)) {
        return (fs::path(runtime) / "nimbral_input").string();
    }
    const fs::path temp = fs::temp_directory_path(error);
    if (error || temp.empty()) return {};
    return (temp / ("nimbral_input-" + std::to_string(::geteuid()))).string();
}

}  // namespace

std::string cropTempFolder() {
    const std::string folder = folderLocation();
    if (folder.empty() || !makePrivateFolder(folder)) return {};
    return folder;
}

std::string makeCropTempPath() {
    const std::string folder = cropTempFolder();
    if (folder.empty()) return {};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const std::uint32_t number = cropNameCounter.fetch_add(1);
    return folder + "/" + kCropPrefix + std::to_string(::getpid()) + "_" + std::to_string(ms) + "_" +
           std::to_string(number) + ".wav";
}

long pidFromCropName(const std::string& name) {
    if (name.size() <= kCropPrefixLength) return -1;
    const std::size_t underscore = name.find('_', kCropPrefixLength);
    if (underscore == std::string::npos || underscore == kCropPrefixLength) return -1;
    const std::string digits = name.substr(kCropPrefixLength, underscore - kCropPrefixLength);
    for (const char ch : digits) {
        if (ch < '0' || ch > '9') return -1;
    }
    errno = 0;
    char* end = nullptr;
    const long pid = std::strtol(digits.c_str(), &end, 10);
    if (errno == ERANGE || end == nullptr || *end != '\0') return -1;
    return pid;
}

void removeStaleCropFiles() {
    const std::string folder = cropTempFolder();
    if (folder.empty()) return;
    const long ownPid = static_cast<long>(::getpid());
    removeRegularFilesIn(folder, false, [ownPid](const char* name) {
        if (std::strncmp(name, kCropPrefix, kCropPrefixLength) != 0) return false;
        const long pid = pidFromCropName(name);
        return !(pid > 0 && pid != ownPid && processRuns(pid));
    });
}

}  // namespace nimbral
