// Spectral freeze of a chord that rings out into its recording's floor: a drawn capture moves off
// the floor onto the chord, once for every channel; a position that was set stays where it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/spectral/SpectralFreezeModule.h"
#include "tests/modules/SpectralTestSupport.h"
#include "tests/support/RingingChord.h"

namespace nimbral::spectral_test {
namespace {

constexpr int kRate = 8000;

ParamMap freezeAt(float position) {
    return {{"freeze_position", position}, {"freeze_duration", 8.0f}, {"magnitude_drift", 0.1f},
            {"capture_width", 3.0f},       {"spectral_tilt", 0.0f},   {"spectral_smoothing", 0.02f},
            {"phase_smoothing", 0.1f},     {"spectral_floor", 0.0f},  {"drift_speed", 0.3f},
            {"organic", 0.3f},             {"breathe_depth", 0.3f},   {"phase_seed", 77.0f}};
}

struct Frozen {
    std::vector<float> samples;
    float position = 0.0f, width = 0.0f;  // the capture the module ran with, as it logs it
};

// How wide a capture is, and whether that width was drawn or set.
struct Width {
    float seconds = 3.0f;
    bool drawn = false;
};

// One channel of `recording` frozen with the position drawn (as the chain draws a style's spread)
// or set, and the recording known to the module or not.
Frozen freeze(const std::vector<std::vector<float>>& recording, int channel, float position, bool drawn,
              bool recordingKnown = true, Width width = {}) {
    SpectralFreezeModule module;
    ModuleContext context;
    context.params = freezeAt(position);
    context.params["capture_width"] = width.seconds;
    if (drawn) context.drawnParams.insert("freeze_position");
    if (width.drawn) context.drawnParams.insert("capture_width");
    if (recordingKnown) {
        for (const auto& x : recording) context.recording.push_back(x.data());
        context.recordingCount = static_cast<int>(recording[0].size());
    }
    std::mt19937 rng(3);
    const auto& input = recording[static_cast<std::size_t>(channel)];
    SampleBuffer out = module.process(input.data(), static_cast<int>(input.size()), kRate, context, rng, nullptr);
    Frozen frozen{{out.data, out.data + out.sampleCount},
                  context.params["freeze_position"],
                  context.params["capture_width"]};
    freeSampleBuffer(out);
    return frozen;
}

double shareOnChord(const std::vector<float>& x) {
    return test::shareNearHarmonics({x.data()}, static_cast<int>(x.size()), kRate, test::chordNotesHz());
}

// A chord held for 8 s, then 12 s of the room's floor: a sound longer than a capture.
std::vector<std::vector<float>> heldThenRoom() { return test::chordOverFloor(kRate, 0.0f, 8.0f, 20.0f, 1, -81.0, false); }

TEST(SpectralFreezePlacement, ADrawnCaptureInTheFloorMovesToTheChord) {
    const auto room = heldThenRoom();
    const Frozen set = freeze(room, 0, 0.8f, false);
    const Frozen drawn = freeze(room, 0, 0.8f, true);
    EXPECT_EQ(set.position, 0.8f) << "a position a person set stays where it is";
    EXPECT_LT(shareOnChord(set.samples), 0.3) << "frozen there, the floor is hiss";
    EXPECT_LT(drawn.position, 0.8f);
    EXPECT_GT(drawn.position, 0.2f) << "moved no further than the chord's end, not to its start";
    EXPECT_GT(shareOnChord(drawn.samples), 0.6);
    EXPECT_EQ(freeze(room, 0, drawn.position, false).samples, drawn.samples)
        << "the written-back position, set again, renders the same samples";

    // Before the chord: 6 s of the room, then the chord held for 14 s. The capture is 3 s wide and
    // its last frame reaches 2 s further at this rate: it holds the chord alone from 7.5 s on.
    const auto late = test::chordOverFloor(kRate, 6.0f, 14.0f, 20.0f, 1, -81.0, false);
    const Frozen early = freeze(late, 0, 0.1f, true);
    EXPECT_NEAR(early.position * 20.0f, 7.5f, 0.1f) << "the nearest place that holds the chord";
    EXPECT_LT(shareOnChord(freeze(late, 0, 0.1f, false).samples), 0.3);
    EXPECT_GT(shareOnChord(early.samples), 0.6);

    // A ringing chord's sound, down to 30 dB under its attack, is shorter than the capture: it
    // goes where the least of it lies in the floor, on the attack.
    const auto ringOut = test::chordOverFloor(kRate, 0.0f, 20.0f, 20.0f, 1);
    const Frozen ring = freeze(ringOut, 0, 0.8f, true);
    EXPECT_LT(ring.position, 0.15f);
    EXPECT_GT(shareOnChord(ring.samples), 0.6);
}

TEST(SpectralFreezePlacement, ADrawnCaptureWiderThanTheSoundNarrowsToIt) {
    // 8 s of the chord stand above the floor; no place holds an 18-s capture of it.
    const auto room = heldThenRoom();
    const Frozen narrowed = freeze(room, 0, 0.7f, true, true, {18.0f, true});
    EXPECT_LT(narrowed.width, 18.0f);
    EXPECT_GT(shareOnChord(narrowed.samples), 0.6);
    EXPECT_EQ(freeze(room, 0, narrowed.position, false, true, {narrowed.width}).samples, narrowed.samples)
        << "the written-back place, set again, renders the same samples";

    // A width that was set keeps its size: the capture goes where the least of it lies in the floor.
    const Frozen set = freeze(room, 0, 0.7f, true, true, {18.0f, false});
    EXPECT_EQ(set.width, 18.0f);
    EXPECT_LT(set.position, 0.7f);
}

TEST(SpectralFreezePlacement, ASoundShorterThanAnyCaptureIsWhereTheScanReads) {
    // A chord held for 1.5 s, 20 s into a minute of the room: shorter than the narrowest capture
    // with its last frame. The capture goes where the frames the scan reads hold it, not where the
    // chord merely lies somewhere inside a capture whose scan never reaches it.
    const auto take = test::chordOverFloor(kRate, 20.0f, 1.5f, 60.0f, 1, -81.0, false);
    for (const Width width : {Width{13.0f, true}, Width{13.0f, false}}) {
        const Frozen frozen = freeze(take, 0, 0.6f, true, true, width);
        EXPECT_GT(shareOnChord(frozen.samples), 0.5) << (width.drawn ? "a drawn width" : "a width set");
        EXPECT_LE(frozen.width, 13.0f);
    }
}

TEST(SpectralFreezePlacement, BothChannelsTakeOnePlace) {
    // Two notes in each channel over floors of their own.
    const auto room = test::chordOverFloor(kRate, 0.0f, 20.0f, 20.0f, 2);
    const Frozen left = freeze(room, 0, 0.85f, true), right = freeze(room, 1, 0.85f, true);
    EXPECT_LT(left.position, 0.85f);
    EXPECT_EQ(left.position, right.position);
}

TEST(SpectralFreezePlacement, ACaptureOnTheSoundStaysWhereItWasDrawn) {
    struct Case {
        const char* name;
        std::vector<std::vector<float>> recording;
        float position;
    };
    const Case cases[] = {
        {"a chord held throughout", test::ringingChord(kRate, 20.0f, 1, false), 0.9f},
        {"a held chord before its room", heldThenRoom(), 0.15f},
        {"a floor alone", {test::floorNoise(20 * kRate, -60.0, 9)}, 0.7f},
    };
    for (const Case& c : cases) {
        const Frozen judged = freeze(c.recording, 0, c.position, true);
        EXPECT_EQ(judged.position, c.position) << c.name;
        EXPECT_EQ(judged.samples, freeze(c.recording, 0, c.position, true, false).samples) << c.name;
    }
}

TEST(SpectralFreezePlacement, AChangedRecordingIsLeftWhereItWasDrawn) {
    // An earlier step has changed the input: where its sound lies is not known for every channel.
    const auto room = test::chordOverFloor(kRate, 0.0f, 20.0f, 20.0f, 1);
    EXPECT_EQ(freeze(room, 0, 0.8f, true, false).position, 0.8f);
}

}  // namespace
}  // namespace nimbral::spectral_test
