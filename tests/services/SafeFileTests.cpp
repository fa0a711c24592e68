// Replacing files through a temporary file, bounded reads, and moving damaged files aside without clobbering.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "services/SafeFile.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

std::size_t entriesIn(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

TEST(SafeFile, FailedReplaceLeavesTheOldContentsAndNoTemporaryFile) {
    test::TempDir dir;
    const fs::path target = dir.path() / "settings.json";
    ASSERT_FALSE(replaceFileAtomically(target, "first"));
    ASSERT_FALSE(replaceFileAtomically(target, "second"));
    EXPECT_EQ(readText(target), "second");

    // A folder in the way cannot be replaced by a file: the rename fails after the write.
    const fs::path blocked = dir.path() / "blocked";
    fs::create_directories(blocked / "inside");
    EXPECT_TRUE(replaceFileAtomically(blocked, "x").has_value());
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(entriesIn(dir.path()), 2u);
    EXPECT_TRUE(replaceFileAtomically(dir.path() / "missing" / "f.json", "x").has_value());
}

TEST(SafeFile, ACopyCutShortLeavesTheEarlierFileWholeAndNoTemporaryFile) {
    test::TempDir dir;
    const fs::path source = dir.path() / "result.wav";
    const fs::path target = dir.path() / "export.wav";
    writeText(source, std::string(3 << 20, 's'));
    writeText(target, "the earlier export");
    {
        // The disk fills up 1 MB into the copy.
        test::FileSizeLimit full(1 << 20);
        EXPECT_EQ(copyFileReplacing(source, target), EFBIG);
    }
    EXPECT_EQ(readText(target), "the earlier export");
    EXPECT_EQ(entriesIn(dir.path()), 2u) << "no temporary file stays";

    EXPECT_EQ(copyFileReplacing(source, target), 0);
    EXPECT_EQ(fs::file_size(target), 3u << 20);
    EXPECT_EQ(entriesIn(dir.path()), 2u);
    const fs::path folder = dir.path() / "a-folder";
    fs::create_directories(folder / "inside");
    EXPECT_EQ(copyFileReplacing(source, folder), EISDIR);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_EQ(copyFileReplacing(dir.path() / "none.wav", target), ENOENT);
    EXPECT_EQ(copyFileReplacing(source, dir.path() / "missing" / "x.wav"), ENOENT);
}

TEST(SafeFile, ReadsAreBounded) {
    test::TempDir dir;
    writeText(dir.path() / "ten", "0123456789");
    EXPECT_EQ(readWholeFile(dir.path() / "ten", 10).contents, "0123456789");
    const FileReadResult tooBig = readWholeFile(dir.path() / "ten", 9);
    EXPECT_TRUE(tooBig.exists);
    EXPECT_FALSE(tooBig.ok);
    EXPECT_TRUE(tooBig.contents.empty());
    EXPECT_FALSE(readWholeFile(dir.path() / "none", 10).exists);
    const FileReadResult folder = readWholeFile(dir.path(), 10);
    EXPECT_TRUE(folder.exists);
    EXPECT_FALSE(folder.ok);
}

TEST(SafeFile, DamagedCopiesNeverReplaceEachOther) {
    test::TempDir dir;
    const fs::path file = dir.path() / "presets.json";
    writeText(file, "one");
    const auto first = moveAsideDamagedFile(file);
    EXPECT_EQ(readText(file), "one") << "the name stays for the save that replaces it";
    ASSERT_FALSE(replaceFileAtomically(file, "two"));
    const auto second = moveAsideDamagedFile(file);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(readText(*first), "one");
    EXPECT_EQ(readText(*second), "two");
    EXPECT_EQ(first->extension(), ".corrupt");
    fs::remove(file);
    EXPECT_FALSE(moveAsideDamagedFile(file).has_value());  // nothing there to move
}

// A store reached through a symbolic link is the regular file the link leads to; a link to anything
// else is the link itself, which the read refuses.
TEST(SafeFile, TheFileBehindALinkIsTheRegularFileItLeadsTo) {
    test::TempDir dir;
    const fs::path real = dir.path() / "dotfiles" / "settings.json";
    fs::create_directories(real.parent_path());
    writeText(real, "{}");
    ::mkfifo((dir.path() / "fifo").c_str(), 0600);
    fs::create_directory(dir.path() / "folder");
    const auto link = [&](const std::string& name, const fs::path& to) {
        fs::create_symlink(to, dir.path() / name);
        return dir.path() / name;
    };
    struct Case {
        fs::path path;
        fs::path behind;
    };
    const fs::path resolved = fs::canonical(real);  // what a link leads to, by a path without links
    const Case cases[] = {
        {real, real},
        {dir.path() / "none.json", dir.path() / "none.json"},
        {link("absolute", real), resolved},
        {link("relative", "dotfiles/settings.json"), resolved},
        {link("chain", "relative"), resolved},
        {link("through-a-folder-link", "dotfiles-link/settings.json"), resolved},
        {link("to-a-fifo", "fifo"), dir.path() / "to-a-fifo"},
        {link("to-a-folder", "folder"), dir.path() / "to-a-folder"},
        {link("to-nothing", "missing.json"), dir.path() / "to-nothing"},
        {link("loop", "loop"), dir.path() / "loop"},
    };
    link("dotfiles-link", "dotfiles");
    for (const Case& c : cases) {
        EXPECT_EQ(fileBehindLink(c.path), c.behind) << c.path;
        const FileReadResult read = readWholeFile(fileBehindLink(c.path), 100);
        EXPECT_EQ(read.ok, c.behind == real || c.behind == resolved) << c.path;
        EXPECT_EQ(read.exists, c.path != dir.path() / "none.json") << c.path;
    }
    // Read by its own name, a link is refused, as the records of running exports and the earlier
    // version's presets file are.
    EXPECT_EQ(readWholeFile(dir.path() / "absolute", 100).error, "a symbolic link, not a regular file");
}

// A save through a link writes its temporary file beside the file the link leads to: one that a killed
// save left there goes at the next start with those beside the link.
TEST(SafeFile, StaleTemporaryFilesBehindALinkAreRemovedToo) {
    test::TempDir dir;
    test::TempDir dotfiles;
    const fs::path real = dotfiles.path() / "nimbral-settings.json";
    writeText(real, "{}");
    const fs::path link = dir.path() / "app-settings.json";
    fs::create_symlink(real, link);
    const std::string dead = "2147483646";
    writeText(dir.path() / (".app-settings.json.tmp-" + dead + "-0"), "partial");
    writeText(dotfiles.path() / (".nimbral-settings.json.tmp-" + dead + "-0"), "partial");
    writeText(dotfiles.path() / (".other.json.tmp-" + dead + "-0"), "someone else's");

    EXPECT_EQ(removeStaleReplaceFiles(link, true), 2);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_EQ(entriesIn(dotfiles.path()), 2u);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readText(real), "{}");
}

TEST(SafeFile, ASaveKilledMidWriteLeavesATemporaryFileThatIsRemovedLater) {
    test::TempDir dir;
    const fs::path target = dir.path() / "custom-presets-native.json";
    const std::string payload(4u << 20, 'p');
    ASSERT_FALSE(replaceFileAtomically(target, payload));
    auto leftovers = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with(".custom-presets-native.json.tmp-"))
                found.push_back(entry.path());
        return found;
    };
    // Kill a process that keeps saving until one dies between creating its temporary file and the rename.
    for (int attempt = 0; attempt < 200 && leftovers().empty(); ++attempt) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) replaceFileAtomically(target, payload);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + 997 * (attempt % 13)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ASSERT_FALSE(leftovers().empty());

    EXPECT_GE(removeStaleReplaceFiles(target, true), 1);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(readText(target), payload);  // what was on disk is whole: the old file or the new one
}

TEST(SafeFile, StaleTemporaryFilesAreOnlyThoseOfDeadWriters) {
    test::TempDir dir;
    const fs::path target = dir.path() / "app-settings.json";
    const auto temp = [](const std::string& pid, int n) {
        return ".app-settings.json.tmp-" + pid + "-" + std::to_string(n);
    };
    // Process 1 always runs; a number above the kernel's pid limit never does.
    const std::string live = "1";
    const std::string dead = "2147483646";
    const std::string own = std::to_string(::getpid());
    writeText(target, "{}");
    const std::vector<std::string> kept = {temp(own, 1), temp("x", 1), ".custom-presets-native.json.tmp-" + dead + "-0",
                                           "app-settings.json.tmp-" + dead + "-0"};
    for (const auto& name : kept) writeText(dir.path() / name, "partial");
    writeText(dir.path() / temp(dead, 0), "partial");
    writeText(dir.path() / temp(live, 3), "partial");
    fs::create_symlink(target, dir.path() / temp(dead, 9));

    // While other copies of the program may run, a live writer's file stays.
    EXPECT_EQ(removeStaleReplaceFiles(target, true), 1);
    EXPECT_FALSE(fs::exists(dir.path() / temp(dead, 0)));
    EXPECT_TRUE(fs::exists(dir.path() / temp(live, 3)));
    // With no other copy running, a live process id is a reused one: its file goes too.
    EXPECT_EQ(removeStaleReplaceFiles(target, false), 1);
    EXPECT_FALSE(fs::exists(dir.path() / temp(live, 3)));
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir.path() / temp(dead, 9)));
    EXPECT_EQ(readText(target), "{}");
}

}  // namespace
}  // namespace nimbral
