// Play, pause, stop and seek posted close together, before the next buffer or inside an
// earlier command's fade, end as if applied one by one in the order they were posted.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/AudioPlayback.h"
#include "tests/audio/ManualOutputDevice.h"

namespace nimbral {
namespace {

using test::ManualDeviceState;

constexpr int kRate = 48000;
constexpr double kSeconds = 30.0;
constexpr int kBuffer = 64;
constexpr float kTarget = 24.0f / 30.0f;
constexpr double kTolerance = 0.15;

enum class Start { Playing, Paused, Idle };
enum class Event { Play, Pause, Stop, Seek, SeekTo12 };
enum class End { Playing, Paused, Idle };

struct Step {
    Event event;
    int framesBefore = 0;  // 0: together with the step before; 64: one buffer apart
};

struct Case {
    std::string name;
    Start start;
    std::vector<Step> steps;
    End end;
    double place;  // seconds: where it rests, or where it played from
    std::optional<double> neverHeardFrom;  // no place in [this, this + 0.2 s] sounds after the steps
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The right channel holds each frame's place as a share of the sound, the left a constant 1,
// so every output frame tells where it was read and at which fade level.
class CommandOrder : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const auto frames = static_cast<std::size_t>(kSeconds * kRate);
        level.assign(frames, 1.0f);
        place.resize(frames);
        for (std::size_t i = 0; i < frames; ++i) place[i] = static_cast<float>(static_cast<double>(i) / static_cast<double>(frames));
        ASSERT_TRUE(player.loadBuffers({level.data(), place.data()}, static_cast<std::int64_t>(frames), 2, kRate));
        player.setLoop(true);
    }

    // Pulls in 64-frame buffers and keeps the places heard, in seconds.
    void pull(int frames) {
        for (int done = 0; done < frames; done += kBuffer) {
            const auto out = device->pull(kBuffer);
            for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
                if (out[i] > 1e-3f) heard.push_back(static_cast<double>(out[i + 1] / out[i]) * kSeconds);
            }
        }
    }

    void post(Event event) {
        switch (event) {
            case Event::Play: player.play(); break;
            case Event::Pause: player.pause(); break;
            case Event::Stop: player.stop(); break;
            case Event::Seek: player.seek(kTarget); break;
            case Event::SeekTo12: player.seek(12.0f / 30.0f); break;
        }
    }

    std::shared_ptr<ManualDeviceState> device = std::make_shared<ManualDeviceState>();
    AudioPlayback player{test::manualDeviceFactory(device)};
    std::vector<float> level;
    std::vector<float> place;
    std::vector<double> heard;
};

TEST_P(CommandOrder, EndsAsIfAppliedOneByOne) {
    const Case& c = GetParam();
    if (c.start != Start::Idle) {
        player.play();
        pull(kRate);  // about a second played
        if (c.start == Start::Paused) {
            player.pause();
            pull(1024);
            ASSERT_TRUE(player.isPaused());
        }
    }
    heard.clear();
    for (const Step& step : c.steps) {
        pull(step.framesBefore);
        post(step.event);
    }
    constexpr int kAfter = kRate / 10;
    pull(kAfter);

    switch (c.end) {
        case End::Playing:
            ASSERT_TRUE(player.isPlaying());
            ASSERT_FALSE(heard.empty());
            EXPECT_NEAR(heard.back(), c.place + static_cast<double>(kAfter) / kRate, kTolerance)
                << "plays on from where the steps put it";
            break;
        case End::Paused:
        case End::Idle: {
            EXPECT_EQ(player.isPaused(), c.end == End::Paused);
            EXPECT_FALSE(player.isPlaying());
            EXPECT_NEAR(player.positionSeconds(), c.place, kTolerance);
            const std::size_t before = heard.size();
            pull(1024);
            EXPECT_EQ(heard.size(), before) << "it is silent";
            break;
        }
    }
    if (c.neverHeardFrom) {
        for (const double seconds : heard) {
            EXPECT_FALSE(seconds >= *c.neverHeardFrom && seconds < *c.neverHeardFrom + 0.2) << "heard " << seconds << " s";
        }
    }
    EXPECT_EQ(player.isPlaying(), c.end == End::Playing) << "the flags agree after the buffers ran";
}

constexpr int kFade = kBuffer;  // one 64-frame buffer later, inside the first step's 4-ms fade

INSTANTIATE_TEST_SUITE_P(
    Transport, CommandOrder,
    ::testing::Values(
        Case{"SeekThenPauseTogether", Start::Playing, {{Event::Seek}, {Event::Pause}}, End::Paused, 24.0, {}},
        Case{"SeekThenPauseInTheFade", Start::Playing, {{Event::Seek}, {Event::Pause, kFade}}, End::Paused, 24.0, {}},
        Case{"PauseThenSeekTogether", Start::Playing, {{Event::Pause}, {Event::Seek}}, End::Paused, 24.0, {}},
        Case{"PauseThenSeekInTheFade", Start::Playing, {{Event::Pause}, {Event::Seek, kFade}}, End::Paused, 24.0, {}},
        Case{"SeekThenStopTogether", Start::Playing, {{Event::Seek}, {Event::Stop}}, End::Idle, 0.0, {}},
        Case{"StopThenSeekTogether", Start::Playing, {{Event::Stop}, {Event::Seek}}, End::Idle, 24.0, {}},
        Case{"StopThenSeekInTheFade", Start::Playing, {{Event::Stop}, {Event::Seek, kFade}}, End::Idle, 24.0, {}},
        Case{"PlayThenSeekTogetherFromIdle", Start::Idle, {{Event::Play}, {Event::Seek}}, End::Playing, 24.0, 0.0},
        Case{"SeekThenPlayTogetherFromPaused", Start::Paused, {{Event::Seek}, {Event::Play}}, End::Playing, 24.0, 0.9},
        Case{"ASecondSeekInTheFirstOnesFade", Start::Playing, {{Event::SeekTo12}, {Event::Seek, kFade}}, End::Playing,
             24.0, 12.0},
        Case{"StopThenPlayTogether", Start::Playing, {{Event::Stop}, {Event::Play}}, End::Playing, 0.0, {}},
        Case{"StopThenPlayInTheFade", Start::Playing, {{Event::Stop}, {Event::Play, kFade}}, End::Playing, 0.0, {}},
        Case{"SeekPauseAndPlayTogether", Start::Playing, {{Event::Seek}, {Event::Pause}, {Event::Play}}, End::Playing,
             24.0, {}},
        Case{"PauseOnceTheSeekHasEnded", Start::Playing, {{Event::Seek}, {Event::Pause, 1024}}, End::Paused, 24.0, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// However many commands wait for a halted device, the first buffer it renders applies them
// as one, and the flags follow each command the moment it is posted.
TEST(CommandOrderFlags, FollowTheLastCommandAtOnceAndSurviveAHaltedDevice) {
    auto device = std::make_shared<ManualDeviceState>();
    AudioPlayback player{test::manualDeviceFactory(device)};
    std::vector<float> sound(kRate * 2, 0.5f);
    ASSERT_TRUE(player.loadBuffers({sound.data()}, static_cast<std::int64_t>(sound.size()), 1, kRate));
    player.play();
    device->pull(4096);
    player.pause();
    EXPECT_TRUE(player.isPaused()) << "a pause reads paused before any buffer";
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.isPaused());
    EXPECT_FALSE(player.isPlaying());
    for (int i = 0; i < 100000; ++i) {
        player.seek(static_cast<float>(i % 100) / 100.0f);
        if (i % 3 == 0) player.pause();
        if (i % 3 == 1) player.play();
    }
    player.seek(0.5f);
    player.pause();
    EXPECT_TRUE(player.isPaused());
    device->pull(1024);
    EXPECT_TRUE(player.isPaused());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.positionSeconds(), 1.0f, 1e-3f) << "the last seek before the pause holds";
}

}  // namespace
}  // namespace nimbral
