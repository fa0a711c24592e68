// Loading the player from files and from the engine.
#include <gtest/gtest.h>

#include "audio/AudioPlayback.h"
#include "tests/audio/ManualOutputDevice.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

// Checks that audio loaded from a file reaches the output device sample for sample, and that loads
// which fail are reported without opening a device. The same two channels are written as WAV, FLAC
// and AIFF, decoded once by the test's own reader for reference and once by the player, and then
// pulled by hand from a ManualDeviceState.
TEST(PlayerFiles, DecodesEveryEngineFormatWholeAndPlaysItsSamples) {
    test::TempDir dir;
    const std::vector<std::vector<float>> channels{test::whiteNoise(0.5f, 44100, 0.5f, 3), test::sine(300.0f, 0.5f, 44100)};
    for (const char* name : {"in.wav", "in.flac", "in.aiff"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_TRUE(test::writeAudioFile(path, channels, 44100, 16));
        const auto expected = test::readAudioFile(path);

        auto device = std::make_shared<test::ManualDeviceState>();
        AudioPlayback player(test::manualDeviceFactory(device));
        ASSERT_TRUE(player.loadFile(path));
        EXPECT_TRUE(player.isLoaded());
        EXPECT_EQ(device->channels, 2);
        EXPECT_EQ(device->sampleRate, 44100);
        EXPECT_FLOAT_EQ(player.durationSeconds(), 0.5f);

        player.play();
        // The file holds 0.5 s * 44100 = 22050 frames. Ten more are pulled so that the player runs
        // past its end and stops; the output is interleaved, with frame i at 2i and 2i + 1.
        const auto out = device->pull(22050 + 10);
        // Frame 200 lies beyond the 176-frame fade-in at 44.1 kHz, so the gain is 1 and exact
        // equality holds. Frame 22049 is the last one.
        for (std::size_t i : {200u, 5000u, 22049u}) {
            EXPECT_EQ(out[2 * i], expected.channels[0][i]) << i;
            EXPECT_EQ(out[2 * i + 1], expected.channels[1][i]) << i;
        }
        EXPECT_EQ(out[2 * 22050], 0.0f) << "nothing after the last frame";
        EXPECT_FALSE(player.isPlaying());
    }
}

TEST(PlayerFiles, UnreadableFilesAndEmptyEnginesFailTheLoad) {
    test::TempDir dir;
    // One repeated byte makes no RIFF header, so the .wav ending alone must not get the file
    // accepted.
    test::writeBytes(dir.file("noise.wav"), std::vector<unsigned char>(4000, 0x5A));
    auto device = std::make_shared<test::ManualDeviceState>();
    AudioPlayback player(test::manualDeviceFactory(device));
    EXPECT_FALSE(player.loadFile(dir.file("noise.wav")));
    EXPECT_FALSE(player.loadFile(dir.file("missing.wav")));
    EXPECT_FALSE(player.loadFile(""));
    EXPECT_FALSE(player.isLoaded());
    // No open was attempted: each of these loads failed before a device was asked for.
    EXPECT_EQ(device->opens, 0);

    NimbralEngine* engine = engineCreate();
    EXPECT_FALSE(player.loadFromEngineOutput(engine)) << "an engine that rendered nothing";
    engineDestroy(engine);
}

}  // namespace
}  // namespace nimbral
