// The player's transport driven buffer by buffer through a hand-pulled device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/AudioPlayback.h"
#include "tests/audio/ManualOutputDevice.h"

namespace nimbral {
namespace {

using test::ManualDeviceState;

// Drives play, pause, stop, seek, loop and volume without a real clock: each pull asks the shared
// ManualDeviceState for a number of frames, and the samples and position are compared with frame
// counts worked out by hand. Commands that fade finish only as frames are pulled, so the sizes and
// order of the pulls are part of each test. The player reads the fixture's sound buffer in place,
// and the position carries over from one pull to the next until a seek, a stop, the end or a new
// load changes it.
class PlayerTransport : public ::testing::Test {
protected:
    // ASSERT_TRUE needs a void function and leaves only this helper, so a calling test runs on
    // after a failed load.
    void load(std::vector<float> samples, int rate) {
        sound = std::move(samples);
        ASSERT_TRUE(player.loadBuffers({sound.data()}, static_cast<std::int64_t>(sound.size()), 1, rate));
    }
    // With every sample at 1.0 the output equals the gain, so fades can be read directly from what
    // is pulled.
    void loadConstant(std::size_t frames, int rate = 48000) { load(std::vector<float>(frames, 1.0f), rate); }
    // The player reports float seconds; rounding to the nearest frame removes the small error of
    // that conversion, so 0.5 s at 48 kHz gives 24000 again.
    std::int64_t positionFrames() const {
        return std::llround(static_cast<double>(player.positionSeconds()) * device->sampleRate);
    }
    std::vector<float> pull(int frames) { return device->pull(frames); }

    // Declared before player, whose initializer passes this pointer to the device factory.
    std::shared_ptr<ManualDeviceState> device = std::make_shared<ManualDeviceState>();
    AudioPlayback player{test::manualDeviceFactory(device)};
    std::vector<float> sound;
};

// Starts from the last sample of the previous pull, so a jump at the border between two pulls is
// found as well. out must not be empty.
float largestStep(float previous, const std::vector<float>& out) {
    float step = std::fabs(out.front() - previous);
    for (std::size_t i = 1; i < out.size(); ++i) step = std::max(step, std::fabs(out[i] - out[i - 1]));
    return step;
}

TEST_F(PlayerTransport, PlayFadesInOverAboutFourMillisecondsAtEveryRate) {
    struct Case {
        int rate;
        int fadeFrames;
    };
    // The fade is 0.004 * rate, rounded down: 48000 gives 192, 44100 gives 176.4 and so 176, and
    // 400 gives 1.6 and so 1.
    for (const Case c : {Case{48000, 192}, Case{44100, 176}, Case{8000, 32}, Case{400, 1}}) {
        SCOPED_TRACE(c.rate);
        loadConstant(4000, c.rate);
        ASSERT_EQ(device->sampleRate, c.rate);
        ASSERT_TRUE(player.play());
        EXPECT_TRUE(player.isPlaying()) << "play publishes at once, before the callback runs";
        const auto out = pull(c.fadeFrames + 8);
        for (int i = 0; i < c.fadeFrames; ++i) {
            // The gain is (i + 1) / fadeFrames: the first frame already sounds, and the last frame
            // of the fade is at full level.
            EXPECT_NEAR(out[static_cast<std::size_t>(i)], static_cast<float>(i + 1) / static_cast<float>(c.fadeFrames), 1e-4f) << i;
        }
        for (int i = c.fadeFrames; i < c.fadeFrames + 8; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], 1.0f);
    }
}

TEST_F(PlayerTransport, PauseFadesOutHoldsThePlaceAndResumeFadesBackIn) {
    loadConstant(48000);
    player.play();
    pull(1000);
    player.pause();
    auto out = pull(400);
    // The fade-out begins on the first pulled frame, one step below full gain.
    EXPECT_NEAR(out[0], 191.0f / 192.0f, 1e-4f);
    // Read from the back, the samples must be in rising order, which means that they never rise in
    // playing order.
    EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend())) << "the fade-out only falls";
    EXPECT_EQ(out[200], 0.0f);
    EXPECT_TRUE(player.isPaused());
    EXPECT_FALSE(player.isPlaying());
    const std::int64_t held = positionFrames();
    // The source keeps moving during the fade-out: 1000 frames played plus about 191 faded ones.
    // The tolerance leaves open whether the last, silent frame counts.
    EXPECT_NEAR(static_cast<double>(held), 1191.0, 2.0);

    pull(500);
    EXPECT_EQ(positionFrames(), held) << "paused playback stays put";

    player.resume();
    out = pull(200);
    EXPECT_NEAR(out[0], 1.0f / 192.0f, 1e-4f);
    EXPECT_EQ(out[199], 1.0f);
    // Fade-in frames consume the source too, so 200 pulled frames move the position by 200.
    EXPECT_EQ(positionFrames(), held + 200);
}

TEST_F(PlayerTransport, PauseWhileIdleIsPausedAfterOneFrame) {
    loadConstant(4800);
    player.pause();
    // Nothing sounds, so there is no fade to wait for and one frame is enough for the pause to
    // take effect.
    pull(1);
    EXPECT_TRUE(player.isPaused());
    EXPECT_EQ(positionFrames(), 0);
}

TEST_F(PlayerTransport, StopFadesOutAndRewindsButRewindsAtOnceWhenNotSounding) {
    loadConstant(48000);
    player.play();
    pull(2000);
    player.stop();
    auto out = pull(300);
    EXPECT_NEAR(out[0], 191.0f / 192.0f, 1e-4f);
    EXPECT_EQ(out[250], 0.0f);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.isPaused());
    EXPECT_EQ(positionFrames(), 0);

    player.play();
    pull(3000);
    player.pause();
    // 400 frames outlast the 192-frame fade-out, so the stop below meets a player that is fully
    // paused.
    pull(400);
    ASSERT_TRUE(player.isPaused());
    player.stop();
    out = pull(1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(positionFrames(), 0) << "stop while paused rewinds without a fade";
    EXPECT_FALSE(player.isPaused());
}

TEST_F(PlayerTransport, SeekWhilePlayingCrossesOverWithoutAStep) {
    std::vector<float> halves(48000, 0.5f);
    std::fill(halves.begin() + 24000, halves.end(), -0.5f);
    load(halves, 48000);
    player.play();
    const float last = pull(1000).back();
    // 0.75 * 48000 is frame 36000, in the half that holds -0.5, so a direct jump would be a step
    // of 1.0.
    player.seek(0.75f);
    const auto out = pull(1000);
    // Fading 0.5 to zero and then zero to -0.5 over 192 frames each changes the output by 0.5 /
    // 192, about 0.0026, per frame.
    EXPECT_LE(largestStep(last, out), 0.5f / 192.0f + 1e-4f);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -0.5f);
    EXPECT_EQ(out.back(), -0.5f);
    EXPECT_TRUE(player.isPlaying());
    // The first 192 of the 1000 frames fade out at the old place, so only 808 are played from the
    // target: 36000 + 808 = 36808.
    EXPECT_NEAR(static_cast<double>(positionFrames()), 36000.0 + 1000.0 - 192.0, 2.0);
}

TEST_F(PlayerTransport, SeekWhilePausedOrPastTheEndOrWithTheDeviceHalted) {
    loadConstant(48000);
    player.play();
    pull(1000);
    player.pause();
    pull(400);
    player.seek(0.5f);
    pull(10);
    // 0.5 * 48000 = 24000. The ten pulled frames don't add to it, since a seek leaves a paused
    // player paused.
    EXPECT_EQ(positionFrames(), 24000);
    EXPECT_TRUE(player.isPaused());

    player.seek(1.5f);
    pull(10);
    EXPECT_EQ(positionFrames(), 47999) << "a fraction of 1 or more lands on the last frame";

    // Set before the load, so that the new device opens but doesn't run. No callback will apply
    // the seek, and the position is checked without a pull.
    device->failStart = true;
    loadConstant(48000);
    player.seek(0.25f);
    EXPECT_EQ(positionFrames(), 12000) << "with the device halted the position moves directly";
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.isPaused());
}

TEST_F(PlayerTransport, TheEndStopsUnlessLoopingAndPlayAfterTheEndRestarts) {
    std::vector<float> ramp(1000);
    // Each frame has its own value, from 0.5 up to 0.9995, so a sample shows which frame was
    // played.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.5f + static_cast<float>(i) / 2000.0f;
    load(ramp, 48000);
    player.play();
    auto out = pull(1200);
    EXPECT_EQ(out[999], ramp[999]) << "the end itself is not faded";
    EXPECT_EQ(out[1000], 0.0f);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FLOAT_EQ(player.progress(), 1.0f);

    player.play();
    out = pull(10);
    EXPECT_NEAR(out[0], ramp[0] / 192.0f, 1e-5f) << "a play after the end restarts at 0 with a fade-in";

    player.setLoop(true);
    // Ten frames were pulled since the restart, so 990 more reach exactly frame 1000 and the next
    // pull begins with the wrap to 0.
    pull(990);
    out = pull(20);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(out[0], ramp[0] / 192.0f, 1e-5f) << "the loop restarts at 0 with a fade-in";
}

TEST_F(PlayerTransport, TheEndDuringASeekFadeOutJumpsToTheSeekTarget) {
    loadConstant(1000);
    player.play();
    // Only 100 frames remain, fewer than the 192 a fade-out needs, so the sound ends in the middle
    // of the seek's fade.
    pull(900);
    player.seek(0.1f);
    pull(150);
    EXPECT_TRUE(player.isPlaying());
    // The seek target is 0.1 * 1000 = frame 100. Of the 150 pulled frames, 100 run to the end and
    // the other 50 play from the target, which gives 150.
    EXPECT_EQ(positionFrames(), 150);
}

TEST_F(PlayerTransport, VolumeScalesTheOutputAndIsClampedAndKeptAcrossLoads) {
    loadConstant(48000);
    player.play();
    pull(400);
    struct Case {
        float volume;
        float expected;
    };
    // Volume is held between 0 and 1, and NaN counts as 0. The last row sets the 0.5 that must
    // survive the next load.
    for (const Case c : {Case{0.25f, 0.25f}, Case{3.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{NAN, 0.0f}, Case{0.5f, 0.5f}}) {
        player.setVolume(c.volume);
        EXPECT_EQ(pull(4)[3], c.expected) << c.volume;
    }
    loadConstant(48000);
    player.play();
    EXPECT_EQ(pull(400)[399], 0.5f);
}

TEST_F(PlayerTransport, BorrowedAudioIsPlayedInPlace) {
    loadConstant(48000);
    // Changed after the load, so the new value can be heard only if the player reads the caller's
    // buffer and kept no copy.
    sound[1000] = 0.123f;
    player.play();
    EXPECT_EQ(pull(1001)[1000], 0.123f);
}

TEST_F(PlayerTransport, ANewSoundStartsSilentAtZeroWithLoopingOff) {
    loadConstant(1000);
    player.setLoop(true);
    player.play();
    pull(600);
    loadConstant(1000);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(positionFrames(), 0);
    EXPECT_EQ(pull(8), std::vector<float>(8, 0.0f));
    player.play();
    // 1100 frames pass the end at 1000; if looping were still on, the player would wrap and go on
    // playing.
    pull(1100);
    EXPECT_FALSE(player.isPlaying()) << "looping was turned off by the load";
}

TEST_F(PlayerTransport, FailedLoadsLeaveAnEmptyPlayerThatIgnoresCommands) {
    std::vector<float> audio(100, 1.0f);
    struct Case {
        const char* name;
        std::vector<const float*> pointers;
        std::int64_t frames;
        int channels;
        int rate;
        bool failOpen;
    };
    const Case cases[] = {
        {"no frames", {audio.data()}, 0, 1, 48000, false},
        {"no channels", {audio.data()}, 100, 0, 48000, false},
        {"no rate", {audio.data()}, 100, 1, 0, false},
        {"null channel", {audio.data(), nullptr}, 100, 2, 48000, false},
        {"too few pointers", {audio.data()}, 100, 2, 48000, false},
        {"device refuses", {audio.data()}, 100, 1, 48000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a good load, so the checks below also show that a failed load
        // drops the previous sound.
        loadConstant(48000);
        // Set only after the good load and cleared after the failing one, so a single open is
        // refused.
        device->failOpen = c.failOpen;
        EXPECT_FALSE(player.loadBuffers(c.pointers, c.frames, c.channels, c.rate));
        device->failOpen = false;
        EXPECT_FALSE(player.isLoaded());
        EXPECT_FALSE(device->isOpen) << "the previous sound's device was closed";
        EXPECT_FALSE(player.play());
        player.pause();
        player.stop();
        player.seek(0.5f);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.durationSeconds(), 0.0f);
        EXPECT_EQ(player.positionSeconds(), 0.0f);
        EXPECT_EQ(player.progress(), 0.0f);
    }
}

TEST_F(PlayerTransport, PlayRetriesADeviceThatDidNotStart) {
    device->failStart = true;
    loadConstant(48000);
    EXPECT_TRUE(player.isLoaded()) << "a device that opens but does not start still loads";
    device->failStart = false;
    EXPECT_TRUE(player.play());
    EXPECT_TRUE(device->started);
    // The load made the first, failed attempt and play made the second.
    EXPECT_EQ(device->startAttempts, 2);
}

TEST_F(PlayerTransport, ALostDeviceReportsStoppedAndPlayReopensItInPlace) {
    loadConstant(48000);
    player.play();
    pull(5000);
    device->lost = true;
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.play());
    // One open came from the load and one from play, which replaces the lost device without a new
    // load.
    EXPECT_EQ(device->opens, 2);
    pull(100);
    // Playback goes on from the kept position: 5000 + 100 = 5100.
    EXPECT_EQ(positionFrames(), 5100);
}

TEST_F(PlayerTransport, AnEmptyPlayerReportsNothing) {
    EXPECT_FALSE(player.isLoaded());
    EXPECT_EQ(player.positionSeconds(), 0.0f);
    EXPECT_EQ(player.durationSeconds(), 0.0f);
    EXPECT_EQ(player.progress(), 0.0f);
    EXPECT_FALSE(player.loadFromEngineOutput(nullptr));
}

}  // namespace
}  // namespace nimbral
