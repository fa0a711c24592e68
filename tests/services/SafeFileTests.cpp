// Replacing files through a temporary file, bounded reads, and moving damaged files aside without clobbering.
#include <gtest/gtest.h>

#include "services/SafeFile.h"
#include "tests/services/StderrCapture.h"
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
    writeText(file, "two");
    const auto second = moveAsideDamagedFile(file);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(readText(*first), "one");
    EXPECT_EQ(readText(*second), "two");
    EXPECT_EQ(first->extension(), ".corrupt");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(moveAsideDamagedFile(file).has_value());  // nothing there to move
}

}  // namespace
}  // namespace nimbral
