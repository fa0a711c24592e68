// Sound against floor: the room before a chord and the floor it rings out into are floor runs; a
// held sound's pauses, a sustained pad and a quiet body with a click are not.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "modules/shared/SoundFloor.h"
#include "tests/support/RingingChord.h"

namespace nimbral {
namespace {

constexpr int kRate = 8000;

std::vector<float> floorOnly(float seconds, double rmsDb = -81.0) {
    return test::floorNoise(static_cast<std::size_t>(seconds * kRate), rmsDb, 5);
}

// Bursts of a 300-Hz tone `burst` seconds long every `period` seconds, over a floor.
std::vector<float> bursts(float seconds, float burst, float period) {
    std::vector<float> x = floorOnly(seconds);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (std::fmod(t, period) < burst) x[i] += static_cast<float>(0.3 * std::sin(2.0 * M_PI * 300.0 * t));
    }
    return x;
}

long long at(double seconds) { return static_cast<long long>(seconds * kRate); }

SoundFloor judged(const std::vector<float>& x) { return SoundFloor({x.data()}, static_cast<int>(x.size()), kRate); }

TEST(SoundFloor, TheRoomBeforeAChordAndTheFloorItRingsIntoAreFloorRuns) {
    const auto late = test::chordOverFloor(kRate, 6.0f, 14.0f, 20.0f, 1)[0];
    const SoundFloor before = judged(late);
    EXPECT_TRUE(before.inFloorRun(at(0.0)));
    EXPECT_TRUE(before.inFloorRun(at(5.85)));
    EXPECT_FALSE(before.inFloorRun(at(6.05)));
    EXPECT_EQ(before.floorRunEnd(at(2.0)), at(6.0)) << "the sound begins where the chord is struck";
    EXPECT_EQ(before.floorRunEnd(at(7.0)), at(7.0));
    EXPECT_DOUBLE_EQ(before.floorRunShare(at(0.0), at(6.0)), 1.0);
    EXPECT_DOUBLE_EQ(before.floorRunShare(at(5.0), at(7.0)), 0.5);

    const auto room = test::chordOverFloor(kRate, 0.0f, 20.0f, 20.0f, 1)[0];
    const SoundFloor after = judged(room);
    EXPECT_FALSE(after.inFloorRun(at(0.5)));
    EXPECT_FALSE(after.inFloorRun(at(3.0))) << "a ring 30 dB under the attack is still the sound";
    EXPECT_TRUE(after.inFloorRun(at(15.0)));
    EXPECT_EQ(after.floorRunEnd(at(15.0)), at(20.0)) << "no sound follows the floor a chord rings into";
}

TEST(SoundFloor, OnlyQuietLastingASecondOrMoreIsAFloorRun) {
    struct Case {
        const char* name;
        std::vector<float> source;
        bool floorRun;
    };
    std::vector<float> digitalSilenceFirst(static_cast<std::size_t>(3 * kRate), 0.0f);
    for (std::size_t i = 2 * kRate; i < digitalSilenceFirst.size(); ++i)
        digitalSilenceFirst[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 220.0 * i / kRate));
    std::vector<float> clickInQuietBody = floorOnly(10.0f, -60.0);
    for (int i = 0; i < 24; ++i) clickInQuietBody[static_cast<std::size_t>(5 * kRate + i)] = 0.5f;
    const Case cases[] = {
        {"pauses of 0.9 s, as a speaker's", bursts(10.0f, 0.3f, 1.2f), false},
        {"pauses of 1.2 s", bursts(10.0f, 0.3f, 1.5f), true},
        {"a steady floor alone", floorOnly(5.0f), false},
        {"a quiet body with one click", clickInQuietBody, false},
        {"2 s of digital silence before a tone", digitalSilenceFirst, true},
    };
    for (const Case& c : cases) EXPECT_EQ(judged(c.source).hasFloorRun(), c.floorRun) << c.name;
}

TEST(SoundFloor, ChannelsAreJudgedTogether) {
    // The chord sounds in the right channel alone, after 4 s of floor in both.
    const auto chord = test::chordOverFloor(kRate, 4.0f, 6.0f, 10.0f, 1)[0];
    const std::vector<float> left = floorOnly(10.0f);
    const SoundFloor both({left.data(), chord.data()}, static_cast<int>(chord.size()), kRate);
    EXPECT_TRUE(both.inFloorRun(at(1.0)));
    EXPECT_FALSE(both.inFloorRun(at(4.5)));
    EXPECT_TRUE(both.hasSound());
    EXPECT_FALSE(judged(left).hasFloorRun()) << "a recording of its floor alone has nothing quieter";
}

TEST(SoundFloor, HeldLevelIsTheLoudestTenthOfBlocks) {
    // 1 s at 0.5 RMS and 9 s at 0.05: the loud second fills exactly the loudest tenth.
    std::vector<float> x(static_cast<std::size_t>(10 * kRate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (i < static_cast<std::size_t>(kRate) ? 0.5f : 0.05f) * (i % 2 ? 1.0f : -1.0f);
    EXPECT_NEAR(heldLevel(x.data(), static_cast<int>(x.size()), kRate), 0.05f, 1e-6f);
    EXPECT_NEAR(judged(x).heldLevel(), 0.05f, 1e-6f);
    x.resize(static_cast<std::size_t>(9 * kRate));
    EXPECT_NEAR(heldLevel(x.data(), static_cast<int>(x.size()), kRate), 0.5f, 1e-6f);
}

}  // namespace
}  // namespace nimbral
