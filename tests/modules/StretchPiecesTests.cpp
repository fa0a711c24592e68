// What a stretch's frames read of its pieces lies on the recording's sound: pieces whose read part
// lies in the room move onto the chord, pieces already on it keep their draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/basic/StretchPieces.h"
#include "modules/shared/SoundFloor.h"
#include "tests/support/LoudestSecond.h"
#include "tests/support/RingingChord.h"

namespace nimbral {
namespace {

constexpr int kRate = 8000;

int at(double seconds) { return static_cast<int>(seconds * kRate); }

// The frames reading [first, end) of the joined source evenly.
ReadWeights reading(double first, double end) { return ReadWeights::evenly(at(first), at(end), kRate / 100); }

// A chord struck 20 s into a minute of a room's floor: its sound lasts about 3 s.
struct ChordInAMinute {
    std::vector<float> take = test::chordOverFloor(kRate, 20.0f, 30.0f, 60.0f, 1)[0];
    SoundFloor floor{{take.data()}, static_cast<int>(take.size()), kRate};
    int count() const { return static_cast<int>(take.size()); }
};

StretchPieces threePieces(double a, double b, double c) { return {{at(a), at(b), at(c)}, at(3.0), at(0.05)}; }

TEST(StretchPieces, ARoomReadMovesOntoTheSoundAndASoundReadStays) {
    const ChordInAMinute minute;
    // A half-minute render reads about 0.5 to 2.4 s of the joined pieces: all of it in the first.
    StretchPieces inRoom = threePieces(5.0, 30.0, 45.0);
    EXPECT_DOUBLE_EQ(floorShareRead(minute.floor, minute.count(), inRoom, reading(0.5, 2.4)), 1.0);
    ASSERT_TRUE(moveReadOntoSound(minute.floor, minute.count(), inRoom, reading(0.5, 2.4)));
    EXPECT_EQ(floorShareRead(minute.floor, minute.count(), inRoom, reading(0.5, 2.4)), 0.0);
    EXPECT_GE(inRoom.starts[0] + at(0.5), at(20.0));
    EXPECT_LE(inRoom.starts[0] + at(2.4), at(23.5));
    EXPECT_EQ(inRoom.starts[1], at(30.0)) << "a piece the frames do not read stays";
    EXPECT_EQ(inRoom.starts[2], at(45.0));

    // A piece that opens in the room but whose read part holds the chord is not moved.
    StretchPieces onSound = threePieces(19.6, 30.0, 45.0);
    EXPECT_FALSE(moveReadOntoSound(minute.floor, minute.count(), onSound, reading(0.5, 2.4)));
    EXPECT_EQ(onSound.starts, threePieces(19.6, 30.0, 45.0).starts);

    // One slice, as a short source's stretch reads it.
    StretchPieces slice{{at(40.0)}, at(2.5), 0};
    ASSERT_TRUE(moveReadOntoSound(minute.floor, minute.count(), slice, reading(0.2, 2.0)));
    EXPECT_EQ(floorShareRead(minute.floor, minute.count(), slice, reading(0.2, 2.0)), 0.0);
}

// Notes 0.5 s long with 0.8 s of the room between them, after 3 s of it: the room between them is
// shorter than a floor run, but a read that falls in it is the room all the same.
TEST(StretchPieces, AReadBetweenNotesMovesOntoANote) {
    std::vector<float> take = test::floorNoise(static_cast<std::size_t>(at(10.0)), -81.0, 3);
    for (double note = 3.0; note + 0.5 <= 10.0; note += 1.3) {
        const auto chord = test::ringingChord(kRate, 0.5f, 1, false)[0];
        for (std::size_t i = 0; i < chord.size(); ++i) take[static_cast<std::size_t>(at(note)) + i] += chord[i];
    }
    const SoundFloor floor({take.data()}, static_cast<int>(take.size()), kRate);
    ASSERT_TRUE(floor.hasFloorRun());
    StretchPieces pieces{{at(3.5)}, at(4.0), 0};  // reads 3.6 to 4.2 s: the room after the first note
    EXPECT_GT(floorShareRead(floor, static_cast<int>(take.size()), pieces, reading(0.1, 0.7)), 0.5);
    ASSERT_TRUE(moveReadOntoSound(floor, static_cast<int>(take.size()), pieces, reading(0.1, 0.4)));
    EXPECT_EQ(floorShareRead(floor, static_cast<int>(take.size()), pieces, reading(0.1, 0.4)), 0.0);
}

// A chord struck 1 s before the take ends: a piece whose read part lies 1.5 s into it reaches
// the chord only by running past the take's end, and holds silence there.
TEST(StretchPieces, APieceRunsPastTheTakesEndToReachASoundThere) {
    const std::vector<float> take = test::chordOverFloor(kRate, 9.0f, 1.0f, 10.0f, 1)[0];
    const SoundFloor floor({take.data()}, static_cast<int>(take.size()), kRate);
    StretchPieces pieces{{at(6.0), at(7.0)}, at(3.0), at(0.05)};
    ASSERT_TRUE(moveReadOntoSound(floor, static_cast<int>(take.size()), pieces, reading(1.5, 2.0)));
    EXPECT_EQ(floorShareRead(floor, static_cast<int>(take.size()), pieces, reading(1.5, 2.0)), 0.0);
    EXPECT_GT(pieces.starts[0] + pieces.length, static_cast<int>(take.size()));
    std::vector<float> joined;
    joinStretchPieces(take.data(), static_cast<int>(take.size()), pieces, joined);
    ASSERT_EQ(static_cast<long long>(joined.size()), pieces.joinedLength());
    const std::size_t past = take.size() - static_cast<std::size_t>(pieces.starts[0]);
    EXPECT_EQ(joined[past + 10], 0.0f) << "silence past the take's end";
    // Before it, the chord as the take holds it, by the one gain that matches the pieces' loudness.
    const auto gainAt = [&](double t) {
        return joined[static_cast<std::size_t>(at(t))] / take[static_cast<std::size_t>(pieces.starts[0] + at(t))];
    };
    EXPECT_GT(gainAt(1.6), 0.0f);
    EXPECT_NEAR(gainAt(1.6), gainAt(1.8), 1e-4f);
}

TEST(StretchPieces, ASoundShorterThanTheReadKeepsThePlacementWithTheLeastFloor) {
    const ChordInAMinute minute;
    // A long render reads every piece whole: 9 s, three times the chord's sound.
    StretchPieces pieces = threePieces(2.0, 30.0, 50.0);
    const ReadWeights whole = ReadWeights::evenly(0, pieces.joinedLength(), kRate / 100);
    ASSERT_TRUE(moveReadOntoSound(minute.floor, minute.count(), pieces, whole));
    const double share = floorShareRead(minute.floor, minute.count(), pieces, whole);
    EXPECT_LE(share, 0.2);
    for (const int start : pieces.starts) {
        EXPECT_GE(start, at(17.0));
        EXPECT_LE(start, at(21.0));
    }
}

// Two short hits 4 s apart over a room that bursts 20 dB louder between them for half a second,
// 29 dB under the hits (far-off voices, a door): the burst stands more than the margin over the room
// around it and rises as a sound does, so it is taken for sound. A read longer than a hit, moved
// off the room, lands on a hit with the room after it, whose sound lies far over anything the burst
// holds, though the burst holds less floor.
TEST(StretchPieces, AReadLongerThanAHitKeepsTheHitOverARoomTakenForSound) {
    std::vector<float> take = test::floorNoise(static_cast<std::size_t>(at(8.0)), 0.0, 5);
    const auto hit = test::ringingChord(kRate, 0.4f, 1)[0];
    for (std::size_t i = 0; i < take.size(); ++i)
        take[i] *= static_cast<float>(
            std::pow(10.0, -20.0 * std::clamp((std::fabs(i / double(kRate) - 3.0) - 0.25) / 0.05, 0.0, 1.0) / 20.0));
    const double crestDb = test::loudestSecondDb(take, kRate), hitDb = test::loudestSecondDb(hit, kRate);
    for (float& v : take) v *= static_cast<float>(std::pow(10.0, (hitDb - 29.0 - crestDb) / 20.0));
    for (const double onset : {1.0, 5.0})
        for (std::size_t i = 0; i < hit.size(); ++i) take[static_cast<std::size_t>(at(onset)) + i] += hit[i];
    const int count = static_cast<int>(take.size());
    const SoundFloor floor({take.data()}, count, kRate);
    ASSERT_TRUE(floor.hasFloorRun());
    ASSERT_LT(floor.floorBlockShare(at(2.9), at(3.1)), 1.0) << "the burst is taken for sound";
    for (const double first : {0.0, 0.16, 0.3}) {
        // A piece drawn at the first hit, whose frames read 1.1 s of it from `first` on.
        StretchPieces pieces{{at(1.0)}, at(3.0), 0};
        const ReadWeights read = reading(first, first + 1.1);
        moveReadOntoSound(floor, count, pieces, read);
        const double readFrom = (pieces.starts[0] + at(first)) / double(kRate), readTo = readFrom + 1.1;
        const double onHit = std::max(std::min(readTo, 1.4) - std::max(readFrom, 1.0), 0.0) +
                             std::max(std::min(readTo, 5.4) - std::max(readFrom, 5.0), 0.0);
        EXPECT_GE(onHit, 0.3) << "read from " << first << " s: the read lies at " << readFrom << " s";
    }
}

// A 0.3-s hit, 0.8 s of silence, a hum 18 dB under it for a second (near enough to be taken for
// sound), then digital silence: what only the render's opening frames read (1.2 s of a piece) is judged
// again. A piece on the hit holds more floor there than one on the hum, but more of the sound: it
// stays, where the judgement over every frame would move it. A piece read in the silence moves.
TEST(StretchPieces, AHeardReadMovesOnlyOntoMoreOfTheSound) {
    std::vector<float> take(static_cast<std::size_t>(at(6.0)), 0.0f);
    const auto hit = test::ringingChord(kRate, 0.3f, 1)[0];
    std::copy(hit.begin(), hit.end(), take.begin() + at(0.5));
    const auto hum = test::ringingChord(kRate, 1.0f, 1, false)[0];
    const double humDb = test::loudestSecondDb(hit, kRate) - 18.0 - test::loudestSecondDb(hum, kRate);
    for (std::size_t i = 0; i < hum.size(); ++i)
        take[static_cast<std::size_t>(at(1.6)) + i] = static_cast<float>(hum[i] * std::pow(10.0, humDb / 20.0));
    const int count = static_cast<int>(take.size());
    const SoundFloor floor({take.data()}, count, kRate);
    ASSERT_TRUE(floor.hasFloorRun());
    ASSERT_EQ(floor.floorBlockShare(at(1.7), at(2.5)), 0.0) << "the hum is taken for sound";
    const ReadWeights heard = reading(0.0, 1.2);

    StretchPieces onHit{{at(0.5)}, at(3.0), 0};
    ASSERT_GT(floorShareRead(floor, count, onHit, heard), 0.5);
    EXPECT_FALSE(moveHeardOntoSound(floor, count, onHit, heard));
    EXPECT_EQ(onHit.starts[0], at(0.5));
    StretchPieces byEveryFrame = onHit;
    EXPECT_TRUE(moveReadOntoSound(floor, count, byEveryFrame, heard)) << "the hum holds less floor";

    StretchPieces inSilence{{at(3.0)}, at(3.0), 0};
    ASSERT_TRUE(moveHeardOntoSound(floor, count, inSilence, heard));
    EXPECT_LT(floorShareRead(floor, count, inSilence, heard), 0.5);
}

TEST(StretchPieces, ASourceWithNoFloorRunKeepsEveryDraw) {
    const std::vector<float> pad = test::ringingChord(kRate, 20.0f, 1, false)[0];
    const SoundFloor floor({pad.data()}, static_cast<int>(pad.size()), kRate);
    StretchPieces pieces = threePieces(1.0, 8.0, 15.0);
    EXPECT_FALSE(moveReadOntoSound(floor, static_cast<int>(pad.size()), pieces,
                                   ReadWeights::evenly(0, pieces.joinedLength(), kRate / 100)));
    EXPECT_EQ(pieces.starts, threePieces(1.0, 8.0, 15.0).starts);
}

}  // namespace
}  // namespace nimbral
