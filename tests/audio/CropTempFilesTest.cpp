// The private crop folder, crop names and the clean-up of crops left by ended processes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "audio/CropTempFiles.h"
#include "tests/audio/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// Checks where crops are kept, how they are named and which leftovers are deleted, with real
// files, links and process ids. The fixture points XDG_RUNTIME_DIR at a temporary folder, so that
// cropTempFolder, makeCropTempPath and removeStaleCropFiles work there. Naming and clean-up depend
// on each other: the process id written into a crop's name later decides whether the file may go.
// A folder that is a link or belongs to another user yields an empty path, and the clean-up then
// leaves it alone.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// lstat looks at the entry itself and not at a link's target. The mask keeps the set-id and sticky
// bits beside the access bits, so a comparison with 0700 rules those out too.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// The id of a process that has ended (reaped, so kill(pid, 0) fails with ESRCH).
long endedProcessId() {
    const pid_t child = ::fork();
    // _exit skips exit handlers and stream flushing, so the child can't print the parent's
    // buffered test output a second time.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class CropFolder : public ::testing::Test {
protected:
    // Must stay ahead of runtime, whose initializer reads this folder's path.
    test::TempDir base;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", base.path().string()};
};

TEST_F(CropFolder, LivesUnderTheRuntimeFolderWithOwnerOnlyAccess) {
    const std::string folder = cropTempFolder();
    EXPECT_EQ(folder, base.file("nimbral_input"));
    EXPECT_EQ(modeOf(folder), 0700u);

    fs::permissions(folder, fs::perms::all);
    EXPECT_EQ(cropTempFolder(), folder);
    EXPECT_EQ(modeOf(folder), 0700u) << "a folder of ours left open to others is closed again";
}

TEST_F(CropFolder, WithoutARuntimeFolderUsesAPerUserNameInTheTempFolder) {
    // Hides the fixture's value for this test. The temp folder can be shared between users, so the
    // expected name carries the effective user id.
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv temp("TMPDIR", base.path().string());
    const std::string folder = cropTempFolder();
    EXPECT_EQ(folder, base.file("nimbral_input-" + std::to_string(::geteuid())));
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(CropFolder, RefusesAPlantedLinkAndAFolderOfAnotherUser) {
    const fs::path elsewhere = base.path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, base.path() / "nimbral_input");
    EXPECT_EQ(cropTempFolder(), "");
    EXPECT_EQ(makeCropTempPath(), "");
    removeStaleCropFiles();
    EXPECT_TRUE(fs::is_empty(elsewhere));

    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    fs::remove(base.path() / "nimbral_input");
    fs::create_directory(base.path() / "nimbral_input");
    ASSERT_EQ(::chown(base.file("nimbral_input").c_str(), 54321, 54321), 0);
    // A crop name without a readable process id is normally deleted, so the file's survival shows
    // that the folder's owner stopped the clean-up.
    touch(base.path() / "nimbral_input" / "nimbral_crop_x_1_0.wav");
    EXPECT_EQ(cropTempFolder(), "");
    removeStaleCropFiles();
    EXPECT_TRUE(fs::exists(base.path() / "nimbral_input" / "nimbral_crop_x_1_0.wav")) << "another user's files are left alone";
}

TEST_F(CropFolder, NamesCarryThePidTheTimeAndARunningNumber) {
    const std::string a = makeCropTempPath();
    const std::string b = makeCropTempPath();
    const std::regex shape(base.file("nimbral_input") + "/nimbral_crop_" + std::to_string(::getpid()) +
                           "_([0-9]{13,})_([0-9]+)\\.wav");
    std::smatch ma;
    std::smatch mb;
    ASSERT_TRUE(std::regex_match(a, ma, shape)) << a;
    ASSERT_TRUE(std::regex_match(b, mb, shape)) << b;
    // Only the difference matters, since earlier calls in this process may have advanced the
    // counter. It keeps two names apart even when they carry the same time.
    EXPECT_EQ(std::stoul(mb[2]), std::stoul(ma[2]) + 1);
}

TEST(CropNames, ProcessIdIsReadFromTheName) {
    struct Case {
        const char* name;
        long pid;
    };
    // -1 stands for no usable id: no digits, no underscore after them, a letter or sign among
    // them, or a number too large. A plain 0 is read as 0.
    for (const Case c : {Case{"nimbral_crop_123_1700000000000_0.wav", 123}, Case{"nimbral_crop_", -1},
                         Case{"nimbral_crop_12", -1}, Case{"nimbral_crop__5_0.wav", -1},
                         Case{"nimbral_crop_1a2_5_0.wav", -1}, Case{"nimbral_crop_+12_5_0.wav", -1},
                         Case{"nimbral_crop_0_5_0.wav", 0}, Case{"nimbral_crop_99999999999999999999999_5.wav", -1}}) {
        EXPECT_EQ(pidFromCropName(c.name), c.pid) << c.name;
    }
}

TEST_F(CropFolder, CleanUpKeepsOnlyCropsOfOtherRunningProcesses) {
    const fs::path folder = cropTempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string ended = "nimbral_crop_" + std::to_string(endedProcessId()) + "_1_0.wav";
    const std::string running = "nimbral_crop_1_1_0.wav";  // pid 1 always runs
    // This process's own crops count as leftovers too, so a clean-up that runs while one of them
    // is in use would delete it.
    const std::string own = "nimbral_crop_" + std::to_string(::getpid()) + "_1_0.wav";
    // The two names with a damaged id are to be removed like abandoned crops; the one without the
    // crop prefix must stay.
    for (const std::string& name : {ended, running, own, std::string("nimbral_crop_12x_1_0.wav"),
                                    std::string("nimbral_crop__1_0.wav"), std::string("other_1_1_0.wav")}) {
        touch(folder / name);
    }
    const fs::path outside = base.path() / "precious.wav";
    touch(outside);
    // Carries a crop name but is a link, so both the link and the file it points to have to
    // remain.
    fs::create_symlink(outside, folder / "nimbral_crop_0_1_0.wav");

    removeStaleCropFiles();

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{running, "other_1_1_0.wav", "nimbral_crop_0_1_0.wav"}));
    EXPECT_TRUE(fs::exists(outside)) << "a link is never followed";
}

}  // namespace
}  // namespace nimbral
