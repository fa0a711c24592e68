// The names of the temporary files that writes stream into: only names this program gives are read as ours.
#include <gtest/gtest.h>

#include "core/PendingFileName.h"

namespace nimbral {
namespace {

TEST(PendingFileName, OnlyOurOwnNamesAreRecognised) {
    const std::string name = pendingFileName("big.wav", 4242, 3);
    EXPECT_EQ(name, ".big.wav.nimbral-4242-3.part");
    const auto parts = parsePendingFileName(name);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->targetName, "big.wav");
    EXPECT_EQ(parts->pid, 4242);
    EXPECT_EQ(parsePendingFileName(pendingFileName("a.nimbral-1-2.part", 7, 0))->targetName, "a.nimbral-1-2.part");
    for (const char* other : {"big.wav", ".big.wav.nimbral-4242-3.part2", "big.wav.nimbral-4242-3.part",
                              ".big.wav.nimbral--3.part", ".big.wav.nimbral-42a-3.part", ".big.wav.nimbral-4242-.part",
                              ".big.wav.nimbral-0-1.part", "..nimbral-1-1.part", ".big.wav.nimbral-12345678901-1.part"})
        EXPECT_FALSE(parsePendingFileName(other).has_value()) << other;
}

}  // namespace
}  // namespace nimbral
