// Naming why a file could not be written: from the error when the writer kept it, from the folder's
// state when it did not (a real read-only or full disk where this process may mount one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "services/WriteProblem.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;

TEST(WriteProblem, EachErrorNamesTheFolderAndWhatIsWrong) {
    const fs::path folder = "/media/usb/Exports";
    EXPECT_EQ(describeWriteError(EROFS, folder), "/media/usb/Exports is read-only");
    EXPECT_EQ(describeWriteError(ENOSPC, folder), "the disk holding /media/usb/Exports is full");
    EXPECT_EQ(describeWriteError(EDQUOT, folder), "the disk holding /media/usb/Exports is full");
    EXPECT_EQ(describeWriteError(EACCES, folder), "there is no permission to write in /media/usb/Exports");
    EXPECT_EQ(describeWriteError(ENOENT, folder), "/media/usb/Exports does not exist");
    EXPECT_EQ(describeWriteError(EFBIG, folder), "the file is too large for /media/usb/Exports");
    EXPECT_EQ(describeWriteError(EIO, folder), "Input/output error in /media/usb/Exports");
}

TEST(WriteProblem, TheFoldersStateExplainsAWriteThatFailedWithoutSaying) {
    test::TempDir dir;
    EXPECT_EQ(likelyWriteError(dir.path(), 1000), 0);
    EXPECT_EQ(likelyWriteError(dir.path() / "missing", 0), ENOENT);
    test::writeText(dir.path() / "file", "x");
    EXPECT_EQ(likelyWriteError(dir.path() / "file", 0), ENOTDIR);

    const test::ScratchMount readOnly(dir.path() / "ro", "64k", true);
    const test::ScratchMount small(dir.path() / "small", "256k", false);
    if (!readOnly.mounted() || !small.mounted()) GTEST_SKIP() << "no scratch file system can be mounted here";
    EXPECT_EQ(likelyWriteError(dir.path() / "ro", 0), EROFS);
    EXPECT_EQ(likelyWriteError(dir.path() / "small", 1000), 0);
    EXPECT_EQ(likelyWriteError(dir.path() / "small", 1 << 20), ENOSPC);
}

}  // namespace
}  // namespace nimbral
