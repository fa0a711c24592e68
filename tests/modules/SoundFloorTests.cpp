// Sound against floor: the room before a chord, between notes and the floor it rings out into are
// floor runs, however long the take, however the room moves and wherever its quietest part lies; a
// held sound's pauses, a sustained pad and a quiet body with clicks are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
std::vector<float> bursts(float seconds, float burst, float period, double floorDb = -81.0) {
    std::vector<float> x = floorOnly(seconds, floorDb);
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
    EXPECT_FALSE(after.inFloorRun(at(3.0))) << "a ring 25 dB under the attack is still the sound";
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
    // A recorder's buttons: a click at each end, each straddling two blocks.
    std::vector<float> clicksAtBothEnds = floorOnly(10.0f, -60.0);
    for (const std::size_t from : {std::size_t{790}, clicksAtBothEnds.size() - 810})
        for (std::size_t i = 0; i < 24; ++i) clicksAtBothEnds[from + i] = i % 2 ? 0.9f : -0.9f;
    const Case cases[] = {
        {"pauses of 0.9 s, as a speaker's", bursts(10.0f, 0.3f, 1.2f), false},
        {"pauses of 1.2 s", bursts(10.0f, 0.3f, 1.5f), true},
        // The bursts' loudest second reads about -18.7 dBFS: a room 25 dB under it.
        {"pauses of 0.9 s in a room 25 dB under", bursts(10.0f, 0.3f, 1.2f, -43.7), false},
        {"pauses of 1.2 s in a room 25 dB under", bursts(10.0f, 0.3f, 1.5f, -43.7), true},
        {"a steady floor alone", floorOnly(5.0f), false},
        {"a quiet body with one click", clickInQuietBody, false},
        {"a quiet body with a click at each end", clicksAtBothEnds, false},
        {"2 s of digital silence before a tone", digitalSilenceFirst, true},
    };
    for (const Case& c : cases) EXPECT_EQ(judged(c.source).hasFloorRun(), c.floorRun) << c.name;
}

// The room is floor however long the take is against its chord, wherever the take's quietest part
// lies, and however the room swells.
TEST(SoundFloor, TheRoomIsFloorWhateverTheTakesLengthFadeOrSwell) {
    const auto minute = test::chordOverFloor(kRate, 20.0f, 30.0f, 60.0f, 1)[0];
    const SoundFloor inMinute = judged(minute);
    EXPECT_TRUE(inMinute.inFloorRun(at(10.0))) << "the 20 s before the chord";
    EXPECT_EQ(inMinute.floorRunEnd(at(10.0)), at(20.0));
    EXPECT_FALSE(inMinute.inFloorRun(at(21.0)));
    EXPECT_TRUE(inMinute.inFloorRun(at(45.0))) << "the room after the ring";

    // Faded out over its last 6 s: the fade is quieter than the room before the chord.
    auto faded = test::chordOverFloor(kRate, 4.0f, 14.0f, 18.0f, 1, -62.0)[0];
    for (std::size_t i = static_cast<std::size_t>(12 * kRate); i < faded.size(); ++i)
        faded[i] *= static_cast<float>(faded.size() - i) / static_cast<float>(6 * kRate);
    const SoundFloor fadedOut = judged(faded);
    EXPECT_TRUE(fadedOut.inFloorRun(at(2.0)));
    EXPECT_EQ(fadedOut.floorRunEnd(at(1.0)), at(4.0));

    // A room that swells and falls by 12 dB either way as traffic passes, the chord 6 s in.
    auto swelling = test::floorNoise(static_cast<std::size_t>(20 * kRate), -70.0, 9);
    for (std::size_t i = 0; i < swelling.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        swelling[i] *= static_cast<float>(
            std::pow(10.0, (9.0 * std::sin(2.0 * M_PI * 0.35 * t) + 3.0 * std::sin(2.0 * M_PI * 1.3 * t + 1.0)) / 20.0));
    }
    const auto chord = test::ringingChord(kRate, 14.0f, 1)[0];
    for (std::size_t i = 0; i < chord.size(); ++i) swelling[static_cast<std::size_t>(6 * kRate) + i] += chord[i];
    const SoundFloor swells = judged(swelling);
    for (const double t : {0.7, 2.5, 4.0, 5.5}) EXPECT_TRUE(swells.inFloorRun(at(t))) << t << " s";
    EXPECT_FALSE(swells.inFloorRun(at(6.5)));
}

// A room that swells and falls by `swellDb` as traffic passes or a fan turns, at its loudest 1.0.
double swellGain(double t, double swellDb) {
    const double u = 0.5 + 0.5 * (0.65 * std::sin(2.0 * M_PI * t / 9.0) + 0.35 * std::sin(2.0 * M_PI * t / 3.5 + 1.0));
    return std::pow(10.0, -swellDb * (1.0 - u) / 20.0);
}

// The ringing chord struck `lead` seconds into `total` seconds of a room whose loudest second lies
// `underDb` under the chord's; the room alone too, to tell where the ring has sunk into it.
struct ChordInRoom {
    std::vector<float> take, room, chord;
};

ChordInRoom chordInRoom(double underDb, double swellDb, float lead = 6.0f, float total = 24.0f) {
    const std::vector<float> ring = test::ringingChord(kRate, total - lead, 1)[0];
    ChordInRoom c;
    c.room = test::floorNoise(static_cast<std::size_t>(total * kRate), 0.0, 23);
    for (std::size_t i = 0; i < c.room.size(); ++i) c.room[i] *= static_cast<float>(swellGain(static_cast<double>(i) / kRate, swellDb));
    const auto roomGain = static_cast<float>(std::pow(10.0, (test::loudestSecondDb(ring, kRate) - underDb - test::loudestSecondDb(c.room, kRate)) / 20.0));
    for (float& v : c.room) v *= roomGain;
    c.chord.assign(c.room.size(), 0.0f);
    std::copy(ring.begin(), ring.end(), c.chord.begin() + static_cast<std::ptrdiff_t>(lead * kRate));
    c.take = c.room;
    for (std::size_t i = 0; i < c.take.size(); ++i) c.take[i] += c.chord[i];
    return c;
}

double blockDb(const std::vector<float>& x, long long from) {
    const auto first = static_cast<std::size_t>(from);
    const std::size_t end = std::min(x.size(), first + kRate / 10);
    double sum = 0.0;
    for (std::size_t i = first; i < end; ++i) sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(end - first) + 1e-30);
}

// The loudest the room gets over the 3 s either side of `from` (a swelling room's crest), in dB.
double roomCrestDb(const std::vector<float>& room, long long from) {
    double crest = -HUGE_VAL;
    for (long long b = std::max(0LL, from - 3LL * kRate); b < std::min<long long>(from + 3LL * kRate, static_cast<long long>(room.size()) - kRate / 10); b += kRate / 10)
        crest = std::max(crest, blockDb(room, b));
    return crest;
}

// A room only 20 to 28 dB under the chord, steady or swelling by 20 dB, is floor before the chord,
// where the ring has sunk into it and where an editor faded it out; the ring is the sound while it
// stands more than the margin over the room (over its crests, where it swells).
TEST(SoundFloor, ARoomNearTheSoundIsFloorAndTheRingOverItIsSound) {
    for (const double under : {20.0, 25.0, 28.0})
        for (const double swell : {0.0, 20.0}) {
            const std::string what = "a room " + std::to_string(static_cast<int>(under)) + " dB under, swelling " +
                                     std::to_string(static_cast<int>(swell)) + " dB";
            const ChordInRoom c = chordInRoom(under, swell);
            const SoundFloor floor = judged(c.take);
            int roomBlocks = 0, roomInRuns = 0, ringOver = 0, ringOverSound = 0;
            for (long long block = 0; block + kRate / 10 <= static_cast<long long>(c.take.size()); block += kRate / 10) {
                const double over = blockDb(c.chord, block) - roomCrestDb(c.room, block);
                if (block >= at(6.0) && over > 13.0) {
                    ++ringOver;
                    ringOverSound += floor.floorBlockShare(block, block + 1) == 0.0;
                } else if (block < at(6.0) || over < 0.0) {
                    ++roomBlocks;
                    roomInRuns += floor.inFloorRun(block);
                }
            }
            EXPECT_GE(roomInRuns, 0.95 * roomBlocks) << what << ": the room is floor";
            EXPECT_EQ(ringOverSound, ringOver) << what << ": the ring is the sound while it stands over the room";
            EXPECT_GT(ringOver, 5) << what;

            // Faded out over its last 4 s in an editor: the faded room drags the room's level down
            // around it, and is the room all the same.
            std::vector<float> faded = c.take;
            for (std::size_t i = faded.size() - 4 * kRate; i < faded.size(); ++i)
                faded[i] *= static_cast<float>(faded.size() - i) / static_cast<float>(4 * kRate);
            EXPECT_EQ(judged(faded).floorRunShare(at(19.0), at(24.0)), 1.0) << what << ", faded out";
        }
}

// A quiet passage 25 dB under a loud note and a slow ring, each filling many seconds over a room
// far under them, stand well over their room: they are the sound, though no room lies within a few
// seconds of their middle.
TEST(SoundFloor, ALongQuietPassageOrASlowRingOverAFarRoomIsTheSound) {
    const auto tone = [](std::vector<float>& x, double from, double to, double hz, const auto& amplitude) {
        for (auto i = static_cast<std::size_t>(from * kRate); i < static_cast<std::size_t>(to * kRate); ++i) {
            const double t = static_cast<double>(i) / kRate;
            x[i] += static_cast<float>(amplitude(t - from) * std::sin(2.0 * M_PI * hz * t));
        }
    };
    std::vector<float> passage = floorOnly(20.0f, -80.0);
    tone(passage, 2.0, 3.0, 220.0, [](double) { return 0.5; });
    tone(passage, 3.0, 15.0, 330.0, [](double) { return 0.5 * std::pow(10.0, -25.0 / 20.0); });
    const SoundFloor quiet = judged(passage);
    EXPECT_EQ(quiet.floorBlockShare(at(3.0), at(15.0)), 0.0) << "the passage is the sound";
    EXPECT_TRUE(quiet.inFloorRun(at(17.0)));

    std::vector<float> ring = floorOnly(30.0f, -90.0);
    tone(ring, 2.0, 30.0, 220.0, [](double t) { return 0.5 * std::pow(10.0, -3.0 * t / 20.0); });
    const SoundFloor slow = judged(ring);
    EXPECT_EQ(slow.floorBlockShare(at(2.0), at(11.5)), 0.0) << "the ring, within 30 dB of its loudest second";
    EXPECT_TRUE(slow.inFloorRun(at(1.0)));
}

// Hits at 2 s and 9 s over a room; between them a car passes, its noise rising 20 dB within
// `rise` seconds to a crest at 5.5 s that lies `underDb` under the hits' loudest second, and falling
// back as fast. Or, in place of the car, a quiet note of 1.5 s at 5 s at the crest's level.
std::vector<float> hitsAndPassing(double rise, double underDb, bool note) {
    std::vector<float> hits = floorOnly(12.0f, -200.0);
    for (const double start : {2.0, 9.0})
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.6 * kRate); ++i) {
            const double t = static_cast<double>(i) / kRate;
            hits[static_cast<std::size_t>(start * kRate) + i] +=
                static_cast<float>(0.5 * std::exp(-4.0 * t) * std::sin(2.0 * M_PI * 196.0 * t));
        }
    std::vector<float> passing = test::floorNoise(hits.size(), 0.0, 31);
    for (std::size_t i = 0; i < passing.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        passing[i] *= static_cast<float>(std::pow(10.0, -20.0 * std::min(1.0, std::fabs(t - 5.5) / rise) / 20.0));
    }
    const double crestDb = test::loudestSecondDb(hits, kRate) - underDb;
    const double crestGain = std::pow(10.0, (crestDb - test::loudestSecondDb(passing, kRate)) / 20.0);
    std::vector<float> take = hits;
    for (std::size_t i = 0; i < take.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double room = passing[i] * crestGain * (note ? std::pow(10.0, -20.0 / 20.0) : 1.0);
        const double quiet = note && t >= 5.0 && t < 6.5
                                 ? std::sqrt(2.0) * std::pow(10.0, crestDb / 20.0) *
                                       std::min(1.0, (t - 5.0) / 0.01) * std::sin(2.0 * M_PI * 330.0 * t)
                                 : 0.0;
        take[i] += static_cast<float>(room + quiet);
    }
    return take;
}

// A car passing between the hits rises out of the room and sinks back over a second or more: its
// crest, though it stands 20 dB over the room under it, is the room, and the room between the hits
// a floor run. A note at the crest's level rises within a block: it is the sound.
TEST(SoundFloor, ACarPassingBetweenHitsIsTheRoomAndAQuietNoteIsTheSound) {
    for (const double rise : {1.0, 2.0, 3.0})
        for (const double under : {22.0, 26.0, 29.0}) {
            const std::string what = "rising 20 dB in " + std::to_string(rise) + " s to a crest " +
                                     std::to_string(static_cast<int>(under)) + " dB under";
            const SoundFloor car = judged(hitsAndPassing(rise, under, false));
            EXPECT_EQ(car.floorRunShare(at(3.0), at(8.5)), 1.0) << what;
            EXPECT_FALSE(car.inFloorRun(at(2.1))) << what;
            EXPECT_FALSE(car.inFloorRun(at(9.1))) << what;
            const SoundFloor note = judged(hitsAndPassing(rise, under, true));
            EXPECT_EQ(note.floorBlockShare(at(5.0), at(6.5)), 0.0) << what << ": the note";
            EXPECT_TRUE(note.inFloorRun(at(7.5))) << what;
        }
}

// A knock 30 dB or more above a quiet ambience is that take's sound, and the ambience its floor.
TEST(SoundFloor, AKnockOverAQuietAmbienceIsTheSound) {
    std::vector<float> x = floorOnly(10.0f, -60.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.3 * kRate); ++i)
        x[static_cast<std::size_t>(5 * kRate) + i] +=
            static_cast<float>(0.3 * std::sin(2.0 * M_PI * 180.0 * static_cast<double>(i) / kRate));
    const SoundFloor knock = judged(x);
    EXPECT_TRUE(knock.inFloorRun(at(2.0)));
    EXPECT_FALSE(knock.inFloorRun(at(5.1)));
    EXPECT_GT(knock.soundPower(at(5.0), at(5.3)), 0.0);
    EXPECT_EQ(knock.soundPower(at(1.0), at(4.0)), 0.0) << "the floor holds none of the sound's power";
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
