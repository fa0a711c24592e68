// The preview's low and high cuts: their glide, their limits and what they do to sound.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/AudioPlayback.h"
#include "audio/PlaybackTransport.h"
#include "tests/audio/ManualOutputDevice.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

// Checks the two cutoff filters at two levels. The fixture tests drive a transport directly,
// setting target cutoffs and then rendering buffers, because the smoothed cutoffs move only as
// audio is rendered. The last test goes through the whole player and a hand-pulled device, and
// compares the loudness of a tone before and after filtering. A cutoff of 0 stands for off
// throughout.
constexpr int kRate = 48000;

class CutoffGlide : public ::testing::Test {
protected:
    // The sound must be set before the reset and the Play command. Play is only posted here, so
    // the first render call in each test is what takes it up.
    void SetUp() override {
        transport.setSound({sound.data()}, static_cast<std::int64_t>(sound.size()), 1, kRate);
        transport.resetTransport();
        transport.post(PlaybackCommand::Play);
    }
    // With the default 480 frames one buffer is 10 ms at 48 kHz, so render(60) gives a glide 600
    // ms to settle.
    void render(int buffers, int frames = 480) {
        std::vector<float> out(static_cast<std::size_t>(frames));
        for (int b = 0; b < buffers; ++b) transport.render(out.data(), frames);
    }

    std::vector<float> sound = std::vector<float>(kRate, 0.5f);
    PlaybackTransport transport;
};

TEST_F(CutoffGlide, SwitchingOnSweepsInFromTheOffFrequency) {
    transport.setCutoffs(1000.0, 1000.0);
    render(1);
    EXPECT_GT(transport.smoothedLowCut(), 20.0);
    EXPECT_LT(transport.smoothedLowCut(), 1000.0 * 0.5) << "the low cut rises from 20 Hz";
    EXPECT_LT(transport.smoothedHighCut(), 20000.0);
    EXPECT_GT(transport.smoothedHighCut(), 1000.0 * 2.0) << "the high cut falls from the top";
    render(60);
    EXPECT_NEAR(transport.smoothedLowCut(), 1000.0, 1.0);
    EXPECT_NEAR(transport.smoothedHighCut(), 1000.0, 1.0);
}

TEST_F(CutoffGlide, SwitchingOffSweepsBackThenTakesTheStagesOut) {
    transport.setCutoffs(1000.0, 0.0);
    render(60);
    ASSERT_TRUE(transport.anyStageActive());
    transport.setCutoffs(0.0, 0.0);
    render(1);
    EXPECT_GT(transport.smoothedLowCut(), 20.0) << "still sweeping down";
    EXPECT_TRUE(transport.anyStageActive());
    render(60);
    // The sweep has to end on exactly 0, not merely near 20 Hz, since 0 is what marks the cut as
    // off and lets its stage drop out.
    EXPECT_EQ(transport.smoothedLowCut(), 0.0);
    EXPECT_FALSE(transport.anyStageActive());
}

TEST_F(CutoffGlide, CutsAreLimitedToTheRangeTheRateAllows) {
    // The limit is 0.45 * 48000 = 21600 Hz, so the low cut of 30000 is pulled down to it.
    transport.setCutoffs(30000.0, 0.45 * kRate);
    render(80);
    EXPECT_NEAR(transport.smoothedLowCut(), 0.45 * kRate, 1.0) << "a low cut above the limit acts at the limit";
    EXPECT_EQ(transport.smoothedHighCut(), 0.0) << "a high cut at the limit is off";
}

TEST_F(CutoffGlide, TheGlideTakesTheSameTimeWhateverTheBufferSize) {
    transport.setCutoffs(2000.0, 0.0);
    render(40, 120);
    const double smallBuffers = transport.smoothedLowCut();
    transport.setCutoffs(0.0, 0.0);
    render(200);
    ASSERT_EQ(transport.smoothedLowCut(), 0.0);
    transport.setCutoffs(2000.0, 0.0);
    // 5 buffers of 960 and 40 of 120 are both 4800 frames, or 100 ms. The return to exactly 0 in
    // between gives both glides the same starting point.
    render(5, 960);
    EXPECT_NEAR(transport.smoothedLowCut(), smallBuffers, smallBuffers * 1e-6);
}

TEST(PreviewCuts, LowAndHighCutsRemoveWhatTheyShould) {
    struct Case {
        const char* name;
        float toneHz;
        double low;
        double high;
        bool removed;
    };
    const Case cases[] = {
        {"low cut removes a tone below it", 100.0f, 1000.0, 0.0, true},
        {"low cut keeps a tone above it", 8000.0f, 1000.0, 0.0, false},
        {"high cut removes a tone above it", 8000.0f, 0.0, 1000.0, true},
        {"high cut keeps a tone below it", 100.0f, 0.0, 1000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<test::ManualDeviceState>();
        AudioPlayback player(test::manualDeviceFactory(device));
        const auto tone = test::sine(c.toneHz, 1.0f, kRate);
        player.setFilters(c.low, c.high);
        ASSERT_TRUE(player.loadBuffers({tone.data()}, static_cast<std::int64_t>(tone.size()), 1, kRate));
        player.play();
        device->pull(kRate / 4);  // let the cut glide into place
        // The ratio to the unfiltered tone makes the limits relative: below 0.01 is more than 40
        // dB down, above 0.9 is less than 1 dB lost.
        const double level = test::rmsOf(device->pull(kRate / 10)) / test::rmsOf(tone);
        if (c.removed) {
            EXPECT_LT(level, 0.01);
        } else {
            EXPECT_GT(level, 0.9);
        }
    }
}

}  // namespace
}  // namespace nimbral
