// The player on real SDL devices: the disk driver captures what each device played, and
// a machine without any usable driver still gets a working (silent) player.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "audio/AudioPlayback.h"
#include "tests/audio/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using namespace std::chrono_literals;

// Plays short sounds through AudioPlayback on SDL's disk driver, which writes what each device
// consumes to the file named by SDL_DISKAUDIOFILE, then counts exact sample values in that raw
// float file. Playback advances on a device thread, so the tests poll the player's state against a
// generous deadline. The capture name has to be in the environment when loadBuffers opens the
// device, and a capture is read back only after unload. The last test runs the player in a child
// process whose driver name SDL doesn't know.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = 60000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The capture has no header, so its bytes are taken as native floats. A trailing part shorter than
// four bytes is dropped by the division, and memcpy avoids reading a byte buffer through a float
// pointer.
std::vector<float> capturedSamples(const std::string& path) {
    const auto bytes = test::readBytes(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Exact comparison works because levels such as 0.25, 0.5 and 0.75 have exact float values and
// full-gain samples reach the file unscaled. Silence written around the sound is 0 and isn't
// counted.
std::size_t countEqual(const std::vector<float>& samples, float value) {
    return static_cast<std::size_t>(std::count(samples.begin(), samples.end(), value));
}

// Selects the disk driver before a test body runs, so a load there opens a file-backed device.
// Tests put their captures in dir.
class DiskDevice : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
};

TEST_F(DiskDevice, PlaysTheWholeSoundOnTheDeviceThread) {
    test::ScopedEnv capture("SDL_DISKAUDIOFILE", dir.file("out.raw"));
    const std::vector<float> sound(2400, 0.5f);  // 0.3 s at 8 kHz
    AudioPlayback player;
    ASSERT_TRUE(player.loadBuffers({sound.data()}, 2400, 1, 8000));
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(waitFor([&] { return !player.isPlaying(); })) << "the callback ran the sound to its end";
    EXPECT_FLOAT_EQ(player.progress(), 1.0f);
    player.unload();

    const auto captured = capturedSamples(dir.file("out.raw"));
    // The fade gains run 1/32, 2/32 up to 32/32, so the 32nd frame is already at full level. Only
    // 31 frames fall short, which leaves 2400 - 31 = 2369 samples of exactly 0.5.
    EXPECT_EQ(countEqual(captured, 0.5f), 2400u - 31u) << "everything after the 32-frame fade-in";
    // A count of one also shows that the sound started only once; a restart would fade in again
    // and write this value twice.
    EXPECT_EQ(countEqual(captured, 0.5f / 32.0f), 1u) << "the fade-in's first frame";
    EXPECT_EQ(*std::max_element(captured.begin(), captured.end()), 0.5f);
}

TEST_F(DiskDevice, SeveralPlayersPlayAtOnceEachOnItsOwnDevice) {
    const std::vector<float> low(3200, 0.25f);
    const std::vector<float> high(3200, 0.75f);
    AudioPlayback first;
    AudioPlayback second;
    {
        // The scope ends right after the load, so each device takes its own file name when it
        // opens. With one shared name the two captures couldn't be told apart.
        test::ScopedEnv capture("SDL_DISKAUDIOFILE", dir.file("first.raw"));
        ASSERT_TRUE(first.loadBuffers({low.data()}, 3200, 1, 8000));
    }
    {
        test::ScopedEnv capture("SDL_DISKAUDIOFILE", dir.file("second.raw"));
        ASSERT_TRUE(second.loadBuffers({high.data(), high.data()}, 3200, 2, 16000));
    }
    first.play();
    second.play();
    // The sounds last 3200 / 8000 = 0.4 s and 3200 / 16000 = 0.2 s, so the wait must cover both
    // players and not just the one started last.
    EXPECT_TRUE(waitFor([&] { return !first.isPlaying() && !second.isPlaying(); }));
    first.unload();
    second.unload();

    const auto a = capturedSamples(dir.file("first.raw"));
    const auto b = capturedSamples(dir.file("second.raw"));
    EXPECT_EQ(countEqual(a, 0.25f), 3200u - 31u);
    // A peak above 0.25 would mean that the other player's 0.75 had leaked into this device.
    EXPECT_EQ(*std::max_element(a.begin(), a.end()), 0.25f);
    EXPECT_EQ(countEqual(b, 0.75f), 2u * (3200u - 63u)) << "both channels, after a 64-frame fade at 16 kHz";
    EXPECT_EQ(*std::max_element(b.begin(), b.end()), 0.75f);
}

TEST_F(DiskDevice, PauseStopAndUnloadWhileTheDeviceRuns) {
    test::ScopedEnv capture("SDL_DISKAUDIOFILE", dir.file("out.raw"));
    const auto tone = test::sine(440.0f, 10.0f, 8000);
    AudioPlayback player;
    ASSERT_TRUE(player.loadBuffers({tone.data()}, static_cast<std::int64_t>(tone.size()), 1, 8000));
    player.play();
    // Waits until the device thread has really moved the position, so that the pause meets a
    // sounding player and not one still about to start.
    ASSERT_TRUE(waitFor([&] { return player.positionSeconds() > 0.05f; }));
    player.pause();
    EXPECT_TRUE(player.isPaused()) << "paused as soon as asked";
    std::this_thread::sleep_for(50ms);  // the pause's short fade-out
    const float held = player.positionSeconds();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(player.positionSeconds(), held);
    player.seek(0.5f);
    // The device thread carries out the seek, hence the wait. Half of the 10 s tone is frame
    // 40000, exactly 5.0 s at 8 kHz.
    ASSERT_TRUE(waitFor([&] { return player.positionSeconds() == 5.0f; }));
    EXPECT_TRUE(player.isPaused());
    player.resume();
    ASSERT_TRUE(waitFor([&] { return player.positionSeconds() > 5.05f; }));
    player.stop();
    EXPECT_TRUE(waitFor([&] { return !player.isPlaying() && player.positionSeconds() == 0.0f; }));
    player.unload();
    EXPECT_FALSE(player.isLoaded());
}

TEST_F(DiskDevice, ADeviceThatCannotOpenFailsTheLoad) {
    test::ScopedEnv capture("SDL_DISKAUDIOFILE", dir.file("out.raw"));
    const std::vector<float> sound(800, 0.5f);
    const std::vector<const float*> nine(9, sound.data());
    AudioPlayback player;
    EXPECT_FALSE(player.loadBuffers(nine, 800, 9, 8000)) << "more channels than a device takes";
    EXPECT_FALSE(player.isLoaded());
    EXPECT_FALSE(player.play());
    // The same player loads again after the refusal, so a failed open must not leave it unusable.
    EXPECT_TRUE(player.loadBuffers({sound.data()}, 800, 1, 8000));
}

bool defaultAction(int sig) {
    // With a null new action sigaction only reports the current handler and changes nothing.
    struct sigaction current {};
    ::sigaction(sig, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// SDL would otherwise catch both and turn them into a quit event nobody reads: the program would
// ignore a logout or Ctrl+C once any sound had played.
TEST_F(DiskDevice, APlayingDeviceLeavesTermAndInterruptToTheProgram) {
    test::ScopedEnv capture("SDL_DISKAUDIOFILE", dir.file("out.raw"));
    const std::vector<float> sound(8000, 0.5f);
    AudioPlayback player;
    ASSERT_TRUE(player.loadBuffers({sound.data()}, 8000, 1, 8000));
    ASSERT_TRUE(player.play());
    // The handlers are checked only once sound is running, as SDL's start-up is what could have
    // replaced them.
    ASSERT_TRUE(waitFor([&] { return player.positionSeconds() > 0.05f; }));
    EXPECT_TRUE(defaultAction(SIGTERM));
    EXPECT_TRUE(defaultAction(SIGINT));
}

// Runs in a fresh process, so that SDL starts there with a driver that cannot work.
TEST(NoSoundDevice, ThePlayerFallsBackToASilentDriverAndStillRuns) {
    // The threadsafe style re-executes the test binary for the child instead of only forking, so
    // SDL state and threads from earlier tests don't carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            const std::vector<float> sound(1600, 0.5f);
            AudioPlayback player;
            const bool loaded = player.loadBuffers({sound.data()}, 1600, 1, 8000);
            const bool dummy = SDL_GetCurrentAudioDriver() != nullptr &&
                               std::strcmp(SDL_GetCurrentAudioDriver(), "dummy") == 0;
            const bool played = loaded && player.play() && waitFor([&] { return player.progress() == 1.0f; });
            std::_Exit(loaded && dummy && played ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace nimbral
