// The records of writes into the user's folders: what a killed write left goes at the next start, and
// nothing a running write owns or that merely looks like one of ours.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/PendingFileName.h"
#include "services/PendingWriteJournal.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;
using test::writeText;

fs::path pendingOf(const fs::path& target, long pid) {
    return target.parent_path() / pendingFileName(target.filename().string(), pid, 0);
}

// A process that records a write of target, begins its pending file and then dies (or, with
// stayAlive, waits to be killed), as a program killed mid-export does.
pid_t writerThatDies(const PendingWriteJournal& journal, const fs::path& target, bool stayAlive) {
    const pid_t child = ::fork();
    if (child == 0) {
        PendingWriteJournal::Entry record = journal.begin(target);
        writeText(pendingOf(target, ::getpid()), "half a file");
        if (stayAlive) ::pause();
        ::_exit(record.recorded() ? 0 : 1);  // no destructor runs: the record stays, like after a kill
    }
    return child;
}

TEST(PendingWriteJournal, AKilledWritersFileGoesAtTheNextStartAndNothingElse) {
    test::TempDir dir;
    const fs::path exports = dir.path() / "My Exports";
    fs::create_directories(exports);
    const PendingWriteJournal journal(dir.path() / "journal");
    const fs::path big = exports / "big.wav";
    writeText(big, "an earlier export");

    const pid_t dead = writerThatDies(journal, big, false);
    int status = 0;
    ::waitpid(dead, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const pid_t alive = writerThatDies(journal, exports / "live.wav", true);
    PendingWriteJournal::Entry ours = journal.begin(exports / "mine.wav");
    ASSERT_TRUE(ours.recorded());
    writeText(pendingOf(exports / "mine.wav", ::getpid()), "being written");
    // Names like ours that no record of that process and target covers.
    const fs::path lookAlikes[] = {pendingOf(big, 1), pendingOf(exports / "other.wav", dead),
                                   exports / (".big.wav.nimbral-" + std::to_string(dead) + "-0.partial")};
    for (const fs::path& path : lookAlikes) writeText(path, "the user's");
    while (!fs::exists(pendingOf(exports / "live.wav", alive))) ::usleep(1000);

    // Another copy of the program may run: only the dead writer's file goes.
    EXPECT_EQ(journal.removeStale(true), 1);
    EXPECT_FALSE(fs::exists(pendingOf(big, dead)));
    EXPECT_TRUE(fs::exists(big));
    EXPECT_TRUE(fs::exists(pendingOf(exports / "live.wav", alive)));
    EXPECT_TRUE(fs::exists(pendingOf(exports / "mine.wav", ::getpid())));
    for (const fs::path& path : lookAlikes) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(journal.removeStale(true), 0) << "the dead writer's record went with its file";

    // Alone, a process id that still runs belongs to a process that is not ours: its writer is gone too.
    // This process's own write in progress stays whatever.
    EXPECT_EQ(journal.removeStale(false), 1);
    EXPECT_FALSE(fs::exists(pendingOf(exports / "live.wav", alive)));
    EXPECT_TRUE(fs::exists(pendingOf(exports / "mine.wav", ::getpid())));
    ::kill(alive, SIGKILL);
    ::waitpid(alive, &status, 0);

    // A finished write leaves no record.
    ours = PendingWriteJournal::Entry();
    std::size_t records = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path() / "journal")) ++records;
    EXPECT_EQ(records, 0u);
}

}  // namespace
}  // namespace nimbral
