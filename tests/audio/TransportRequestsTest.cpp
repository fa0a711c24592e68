// What a caller posts while the audio thread has taken a seek but not yet stored where it
// leads: the seek's target stays readable until then, and nothing posted meanwhile is lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "audio/TransportRequests.h"

namespace nimbral {
namespace {

enum class Meanwhile { Nothing, SeekElsewhere, SeekToTheSameFrame, Pause, Stop };

struct Case {
    const char* name;
    Meanwhile meanwhile;
    std::int64_t seekReadBeforePlaced;
    std::int64_t seekReadAfterPlaced;
    PendingRequests next;  // what the following buffer takes
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SeekTakenNotPlaced : public ::testing::TestWithParam<Case> {};

TEST_P(SeekTakenNotPlaced, ShowsTheSeekUntilPlacedAndKeepsWhatCameLater) {
    const Case& c = GetParam();
    TransportRequests requests;
    requests.requestSeek(100);
    ASSERT_EQ(requests.take().seekFrame, 100);
    EXPECT_EQ(requests.pendingSeek(), 100) << "taken, but its place is not stored yet";

    switch (c.meanwhile) {
        case Meanwhile::Nothing: break;
        case Meanwhile::SeekElsewhere: requests.requestSeek(500); break;
        case Meanwhile::SeekToTheSameFrame: requests.requestSeek(100); break;
        case Meanwhile::Pause: requests.post(PlaybackCommand::Pause); break;
        case Meanwhile::Stop: requests.post(PlaybackCommand::Stop); break;
    }
    EXPECT_EQ(requests.pendingSeek(), c.seekReadBeforePlaced);
    requests.seekPlaced();
    EXPECT_EQ(requests.pendingSeek(), c.seekReadAfterPlaced);

    const PendingRequests next = requests.take();
    EXPECT_EQ(next.stop, c.next.stop);
    EXPECT_EQ(next.seekFrame, c.next.seekFrame);
    EXPECT_EQ(next.run, c.next.run);
    requests.seekPlaced();
    EXPECT_EQ(requests.pendingSeek(), -1);
    requests.publish(true, false);
    EXPECT_TRUE(requests.playing()) << "nothing left behind keeps the audio thread's flags out";
    EXPECT_FALSE(requests.paused());
}

INSTANTIATE_TEST_SUITE_P(
    Transport, SeekTakenNotPlaced,
    ::testing::Values(Case{"Nothing", Meanwhile::Nothing, 100, -1, {}},
                      Case{"ASeekElsewhereIsTakenNext", Meanwhile::SeekElsewhere, 500, 500, {false, 500}},
                      Case{"ASeekToTheSameFrameIsTakenNext", Meanwhile::SeekToTheSameFrame, 100, 100, {false, 100}},
                      Case{"APauseLeavesTheTakenSeekShown", Meanwhile::Pause, 100, -1,
                           {false, -1, PlaybackCommand::Pause}},
                      // A stop rewinds: the place shown is no longer the seek's.
                      Case{"AStopIsTakenNext", Meanwhile::Stop, -1, -1, {true, -1}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace nimbral
