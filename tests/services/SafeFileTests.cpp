// Replacing files through a temporary file, bounded reads, and moving damaged files aside without clobbering.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "services/SafeFile.h"
#include "tests/services/LinkedStores.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PrivateTempDir.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;
using test::folderWithMode;
using test::primaryGroupIsPrivate;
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

// A store reached through a symbolic link is the regular file the link leads to, by a path without
// links, only where no other user could have changed where it leads: every folder an entry of the chain
// is looked up in belongs to this user or root and gives no one else write permission. A link that leads
// nowhere is refused too; a link to a FIFO or a folder is the link itself, which the read refuses.
TEST(SafeFile, ALinkIsFollowedToAFileOnlyWhereNoOtherUserDecidesWhereItLeads) {
    test::PrivateTempDir dir;
    NIMBRAL_NEEDS_PRIVATE_DIR(dir);
    const fs::path& base = dir.path();
    const fs::path real = base / "dotfiles" / "nimbral" / "settings.json";
    fs::create_directories(real.parent_path());
    writeText(real, "{}");
    ::mkfifo((base / "fifo").c_str(), 0600);
    fs::create_directory(base / "folder");
    const fs::path data = base / "data";
    fs::create_directory(data);
    const auto link = [&](const fs::path& at, const fs::path& to) {
        fs::create_symlink(to, at);
        return at;
    };
    const auto linkInData = [&](const std::string& name, const fs::path& to) { return link(data / name, to); };
    // A folder link as a link farm makes it, and a shared folder someone else may write.
    link(base / "stow", "dotfiles/nimbral");
    const fs::path shared = folderWithMode(base / "shared", fs::perms::all);
    writeText(shared / "settings.json", "{}");
    const fs::path sticky = folderWithMode(base / "sticky", fs::perms::all | fs::perms::sticky_bit);
    link(sticky / "hop", real);
    const fs::path groupFolder = folderWithMode(base / "group", fs::perms::owner_all | fs::perms::group_all |
                                                                    fs::perms::others_read | fs::perms::others_exec);
    writeText(groupFolder / "settings.json", "{}");

    struct Case {
        const char* name;
        fs::path path;
        fs::path behind;          // empty: refused
        std::string refusalNames;
    };
    std::vector<Case> cases = {
        {"plain file", real, real, ""},
        {"no file", data / "none.json", data / "none.json", ""},
        {"absolute link", linkInData("absolute", real), real, ""},
        {"relative link", linkInData("relative", "../dotfiles/nimbral/settings.json"), real, ""},
        {"link to a link", linkInData("chain", "relative"), real, ""},
        {"through a folder link", linkInData("stowed", base / "stow" / "settings.json"), real, ""},
        // Every folder is root's: nothing of the chain is anyone else's to change.
        {"a file of root's", linkInData("system", "/etc/passwd"), "/etc/passwd", ""},
        {"to a FIFO", linkInData("to-a-fifo", base / "fifo"), data / "to-a-fifo", ""},
        {"to a folder", linkInData("to-a-folder", base / "folder"), data / "to-a-folder", ""},
        {"file in a folder others can write", linkInData("shared", shared / "settings.json"), {}, shared.string()},
        {"link in a sticky folder", linkInData("hop", sticky / "hop"), {}, sticky.string()},
        {"link lying in a folder others can write", link(shared / "link", real), {}, shared.string()},
        {"to nothing", linkInData("to-nothing", base / "missing.json"), {}, (base / "missing.json").string()},
        {"to a file in no folder", linkInData("no-folder", base / "gone" / "settings.json"), {},
         (base / "gone" / "settings.json").string()},
        {"loop", linkInData("loop", "loop"), {}, "more than 40 links"},
    };
    // With the umask of a private group (002) a folder of dotfiles is 0775: its group is this user alone.
    if (primaryGroupIsPrivate())
        cases.push_back({"0775 folder of a private group", linkInData("group", groupFolder / "settings.json"),
                         groupFolder / "settings.json", ""});
    if (::geteuid() == 0) {
        // Only root can hand folders and files to other users, or to a group of others.
        const fs::path theirs = base / "theirs";
        fs::create_directory(theirs);
        writeText(theirs / "settings.json", "{}");
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        const fs::path theirFile = base / "their-file.json";
        writeText(theirFile, "{}");
        ASSERT_EQ(::chown(theirFile.c_str(), 65534, 65534), 0);
        const fs::path others = folderWithMode(base / "others-group", fs::perms::owner_all | fs::perms::group_all);
        writeText(others / "settings.json", "{}");
        ASSERT_EQ(::chown(others.c_str(), 0, 65534), 0);
        cases.push_back({"folder of another user", linkInData("theirs", theirs / "settings.json"), {},
                         theirs.string() + ", which belongs to another user"});
        cases.push_back({"file of another user", linkInData("their-file", theirFile), {},
                         theirFile.string() + ", which belongs to another user"});
        cases.push_back({"0770 folder of a group of others", linkInData("others", others / "settings.json"), {},
                         others.string() + ", which other users can write"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StoreFile found = fileBehindLink(c.path);
        EXPECT_EQ(found.file, c.behind);
        if (c.behind.empty()) {
            EXPECT_NE(found.refusal.find(c.refusalNames), std::string::npos) << found.refusal;
        } else {
            EXPECT_EQ(found.refusal, "");
        }
        if (found.refused()) continue;
        const FileReadResult read = readStoreFile(c.path, 1 << 20).file;
        const bool aFile = c.behind == real || c.behind == "/etc/passwd" || c.behind == groupFolder / "settings.json";
        EXPECT_EQ(read.ok, aFile) << read.error;
        EXPECT_EQ(read.exists, c.path != data / "none.json");
    }
}

// What is opened must be what was checked: a file put in the place of the checked one in between is
// not read by that check. It is no reason to refuse the link: the store's read follows it again.
TEST(SafeFile, AFileReplacedAfterTheCheckIsNotRead) {
    test::PrivateTempDir dir;
    NIMBRAL_NEEDS_PRIVATE_DIR(dir);
    const fs::path real = dir.path() / "settings.json";
    writeText(real, "{\"checked\": true}");
    const fs::path link = dir.path() / "app-settings.json";
    fs::create_symlink(real, link);
    StoreFile store = fileBehindLink(link);
    ASSERT_FALSE(store.refused());
    writeText(dir.path() / "other.json", "{\"other\": true}");
    fs::rename(dir.path() / "other.json", real);
    EXPECT_FALSE(readCheckedStoreFile(store, 100).has_value());
    EXPECT_FALSE(store.refused());

    const StoreRead again = readStoreFile(link, 100);
    EXPECT_FALSE(again.store.refused());
    EXPECT_EQ(again.replacedMeanwhile, "");
    EXPECT_EQ(again.file.contents, "{\"other\": true}");
}

// Read by its own name a link is refused, as the records of running exports and the earlier version's
// presets file are; the log says what it leads to and where.
TEST(SafeFile, ALinkReadByItsOwnNameSaysWhatItLeadsTo) {
    test::TempDir dir;
    writeText(dir.path() / "file.json", "{}");
    ::mkfifo((dir.path() / "fifo").c_str(), 0600);
    fs::create_directory(dir.path() / "folder");
    const struct {
        const char* target;
        std::string says;
    } cases[] = {
        {"file.json", "a symbolic link to a file (" + (dir.path() / "file.json").string() + "), not a regular file"},
        {"folder", "a symbolic link to a folder (" + (dir.path() / "folder").string() + "), not a regular file"},
        {"fifo", "a symbolic link to a FIFO (" + (dir.path() / "fifo").string() + "), not a regular file"},
        {"/dev/null", "a symbolic link to a device (/dev/null), not a regular file"},
        {"missing.json", "a symbolic link that leads nowhere (" + (dir.path() / "missing.json").string() +
                             " does not exist), not a regular file"},
    };
    int made = 0;
    for (const auto& c : cases) {
        const fs::path link = dir.path() / ("link-" + std::to_string(made++));
        fs::create_symlink(c.target, link);
        const FileReadResult read = readWholeFile(link, 100);
        EXPECT_TRUE(read.exists) << c.target;
        EXPECT_FALSE(read.ok) << c.target;
        EXPECT_EQ(read.error, c.says);
    }
}

// A save through a link writes its temporary file beside the file the link leads to: one that a killed
// save left there goes at the next start with those beside the link. Beside a link that is not followed
// nothing goes, neither beside it nor beside what it leads to.
TEST(SafeFile, StaleTemporaryFilesBehindALinkAreRemovedToo) {
    test::PrivateTempDir dir;
    NIMBRAL_NEEDS_PRIVATE_DIR(dir);
    const fs::path data = dir.path() / "data";
    const fs::path dotfiles = dir.path() / "dotfiles";
    fs::create_directories(data);
    fs::create_directories(dotfiles);
    const fs::path real = dotfiles / "nimbral-settings.json";
    writeText(real, "{}");
    const fs::path link = data / "app-settings.json";
    fs::create_symlink(real, link);
    const std::string dead = "2147483646";
    const auto leaveStale = [&] {
        writeText(data / (".app-settings.json.tmp-" + dead + "-0"), "partial");
        writeText(dotfiles / (".nimbral-settings.json.tmp-" + dead + "-0"), "partial");
    };
    leaveStale();
    writeText(dotfiles / (".other.json.tmp-" + dead + "-0"), "someone else's");

    EXPECT_EQ(removeStaleReplaceFiles(link, true), 2);
    EXPECT_EQ(entriesIn(data), 1u);
    EXPECT_EQ(entriesIn(dotfiles), 2u);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readText(real), "{}");

    // Alone on its data folder a start takes a live process id beside the link for a reused one, but
    // not beside the file it leads to, where a copy on another data folder may be saving through a link
    // of its own (process 1 always runs).
    writeText(data / ".app-settings.json.tmp-1-0", "partial");
    writeText(dotfiles / ".nimbral-settings.json.tmp-1-0", "partial");
    EXPECT_EQ(removeStaleReplaceFiles(link, false), 1);
    EXPECT_FALSE(fs::exists(data / ".app-settings.json.tmp-1-0"));
    EXPECT_TRUE(fs::exists(dotfiles / ".nimbral-settings.json.tmp-1-0"));
    fs::remove(dotfiles / ".nimbral-settings.json.tmp-1-0");

    leaveStale();
    fs::permissions(dotfiles, fs::perms::all);
    EXPECT_EQ(removeStaleReplaceFiles(link, true), 0);
    EXPECT_EQ(entriesIn(data), 2u);
    EXPECT_EQ(entriesIn(dotfiles), 3u);
}

// A file kept private stays private after a save, whatever the umask; a new one gets 0666 less it.
TEST(SafeFile, AReplacedFileKeepsItsPermissionBits) {
    test::TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    const mode_t umaskBefore = ::umask(022);
    for (const mode_t mode : {0600, 0640, 0664, 0400}) {
        writeText(file, "before");
        ::chmod(file.c_str(), mode);
        ASSERT_FALSE(replaceFileAtomically(file, "after"));
        struct stat info{};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(readText(file), "after");
    }
    fs::remove(file);
    ASSERT_FALSE(replaceFileAtomically(file, "first"));
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ::umask(umaskBefore);
}

struct OwnedFile {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    uid_t ownerAfter;
    gid_t groupAfter;
};

// Makes each file in folder with its owner, group and mode (as far as this process may give them).
void makeOwnedFiles(const fs::path& folder, const std::vector<OwnedFile>& files) {
    for (const OwnedFile& f : files) {
        writeText(folder / f.name, "before");
        ASSERT_EQ(::chown((folder / f.name).c_str(), f.owner, f.group), 0) << f.name;
        ASSERT_EQ(::chmod((folder / f.name).c_str(), f.mode), 0) << f.name;
    }
}

void expectOwnersAfterSave(const fs::path& folder, const std::vector<OwnedFile>& files) {
    for (const OwnedFile& f : files) {
        SCOPED_TRACE(f.name);
        struct stat info{};
        ASSERT_EQ(::stat((folder / f.name).c_str(), &info), 0);
        EXPECT_EQ(readText(folder / f.name), "after");
        EXPECT_EQ(info.st_uid, f.ownerAfter);
        EXPECT_EQ(info.st_gid, f.groupAfter);
        EXPECT_EQ(info.st_mode & 07777, f.mode);
    }
}

gid_t groupNamed(const char* name, gid_t otherwise) {
    const struct group* found = ::getgrnam(name);
    return found != nullptr ? found->gr_gid : otherwise;
}

// A save replaces the file with a new one, which keeps the earlier one's owner and group where the
// system lets the saver give them: root keeps another user's file theirs and a group's file the group's;
// anyone else keeps a group they belong to, and where they cannot, the file becomes theirs as before.
TEST(SafeFile, AReplacedFileKeepsItsOwnerAndGroupWhereTheSystemAllows) {
    test::TempDir dir;
    if (::geteuid() != 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
        if (other == groups.end()) GTEST_SKIP() << "this user belongs to no group but its own: there is none to keep";
        const std::vector<OwnedFile> files = {{"ours.json", ::geteuid(), *other, 0660, ::geteuid(), *other}};
        makeOwnedFiles(dir.path(), files);
        for (const OwnedFile& f : files) ASSERT_FALSE(replaceFileAtomically(dir.path() / f.name, "after"));
        expectOwnersAfterSave(dir.path(), files);
        return;
    }
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    const gid_t audio = groupNamed("audio", 29);
    const std::vector<OwnedFile> rootSaves = {
        {"theirs.json", nobody, nogroup, 0640, nobody, nogroup},
        {"audio-group.json", 0, audio, 0660, 0, audio},
    };
    makeOwnedFiles(dir.path(), rootSaves);
    for (const OwnedFile& f : rootSaves) ASSERT_FALSE(replaceFileAtomically(dir.path() / f.name, "after"));
    expectOwnersAfterSave(dir.path(), rootSaves);

    // An ordinary user's saves, by a process that has become nobody with the group audio besides its own,
    // in a folder of its own.
    const fs::path theirFolder = dir.path() / "nobody";
    fs::create_directory(theirFolder);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    ASSERT_EQ(::chown(theirFolder.c_str(), nobody, nogroup), 0);
    const std::vector<OwnedFile> userSaves = {
        {"audio-group.json", nobody, audio, 0660, nobody, audio},
        {"root-group.json", nobody, 0, 0640, nobody, nogroup},
        {"roots.json", 0, 0, 0644, nobody, nogroup},
    };
    makeOwnedFiles(theirFolder, userSaves);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(1, &audio) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        for (const OwnedFile& f : userSaves)
            if (replaceFileAtomically(theirFolder / f.name, "after")) ::_exit(3);
        ::_exit(0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectOwnersAfterSave(theirFolder, userSaves);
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
