// A chord recorded with its room: struck a few seconds into the recording, or left to ring out into
// the room's floor. What a render stretches or freezes is the chord, not the room before or after
// it, whatever the seed; a freeze position a person set stays where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/RandomDraws.h"
#include "engine/ChainRunner.h"
#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "generation/RenderBodies.h"
#include "tests/support/DreamscapeRender.h"
#include "tests/support/EngineHandle.h"
#include "tests/support/OutputLevels.h"
#include "tests/support/RingingChord.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

constexpr int kRate = 22050;
constexpr float kMinutes = 0.25f;
constexpr double kMeterSlackDb = 0.01;  // libebur128's own oversampling ripple, as elsewhere

// A chord in its room, and the recording the same chain should treat alike: the same chord struck
// at the start of the same room (for a late chord), held at its first level (for a ring-out), or
// alone in its place with digital silence around it (for a room only 25 dB under the chord, which
// the chord's ring sinks into within four seconds).
enum class Recording { LateChord, ShortLateChord, RingOut, NearRoom };

// The room's level for NearRoom: 25 dB under the RMS of the chord's loudest second.
double nearRoomDb() { return test::loudestSecondDb(test::ringingChord(kRate, 14.0f, 1)[0], kRate) - 25.0; }

std::vector<std::vector<float>> recorded(Recording r, int channels) {
    switch (r) {
        case Recording::LateChord: return test::chordOverFloor(kRate, 6.0f, 14.0f, 20.0f, channels);
        case Recording::ShortLateChord: return test::chordOverFloor(kRate, 1.2f, 1.3f, 2.5f, channels);
        case Recording::NearRoom: return test::chordOverFloor(kRate, 4.0f, 14.0f, 18.0f, channels, nearRoomDb());
        case Recording::RingOut: break;
    }
    return test::chordOverFloor(kRate, 0.0f, 20.0f, 20.0f, channels);
}

std::vector<std::vector<float>> reference(Recording r, int channels) {
    switch (r) {
        case Recording::LateChord: return test::chordOverFloor(kRate, 0.0f, 14.0f, 20.0f, channels);
        case Recording::ShortLateChord: return test::chordOverFloor(kRate, 0.0f, 1.3f, 2.5f, channels);
        case Recording::NearRoom: {
            std::vector<std::vector<float>> alone(static_cast<std::size_t>(channels), std::vector<float>(18 * kRate));
            const auto chord = test::ringingChord(kRate, 14.0f, channels);
            for (int c = 0; c < channels; ++c)
                std::copy(chord[c].begin(), chord[c].end(), alone[c].begin() + 4 * kRate);
            return alone;
        }
        case Recording::RingOut: break;
    }
    return test::ringingChord(kRate, 20.0f, channels, false);
}

const char* name(Recording r) {
    if (r == Recording::LateChord) return "chord 6 s in";
    if (r == Recording::NearRoom) return "chord 4 s into a room 25 dB under it";
    return r == Recording::ShortLateChord ? "1.3-s chord 1.2 s in" : "ring-out";
}

test::EnginePtr loaded(const test::TempDir& dir, const std::string& file, const std::vector<std::vector<float>>& x) {
    const std::string path = dir.file(file + ".wav");
    test::EnginePtr engine(engineCreate());
    if (!test::writeAudioFile(path, x, kRate, 24) || engineLoadSource(engine.get(), path.c_str()) != 0) return nullptr;
    return engine;
}

struct Rendered {
    double loudestLufs = -HUGE_VAL, truePeakDb = -HUGE_VAL, share = 0.0;
    std::vector<float> left;
};

Rendered measure(NimbralEngine* engine) {
    const test::OutputLevels output = test::outputLevels(engine, kRate);
    return {output.loudestLufs, output.truePeakDb,
            test::shareNearHarmonics(output.channels, output.count, kRate, test::chordNotesHz()),
            {output.channels.front(), output.channels.front() + output.count}};
}

float usedValue(NimbralEngine* engine, const std::string& module, const std::string& key) {
    char m[64], k[64];
    float value = 0.0f;
    for (int i = 0; i < engineGetUsedParamCount(engine); ++i) {
        engineGetUsedParam(engine, i, m, 64, k, 64, &value);
        if (module == m && key == k) return value;
    }
    return NAN;
}

struct Case {
    Recording recording;
    int channels;
    const char* id;
    bool preset;
    std::uint32_t seed;
};

// Styles at chaos 40, brightness 20, stretch intensity 50; presets at their own values.
int render(NimbralEngine* engine, const Case& c) {
    return test::renderDreamscape(engine, {c.id, c.preset}, c.seed, kMinutes, 40, 20, 50);
}

// Each case was refused as silent, or rendered the room's floor as hiss: paulstretch's pieces
// opened in the room before the chord (a stretch dwells on what its piece opens with), or the
// freeze captured the floor the chord rings out into; where the room lies only 25 dB under the
// chord, it was taken for part of the sound and stretched or frozen in its place. Now each reaches -16 LUFS under -1 dBTP and
// holds at least half the share of its energy near the chord's harmonics that the same chain and
// seed give the chord struck at once, or held.
TEST(ChordOverFloorRender, WhatIsStretchedOrFrozenIsTheChord) {
    const Case cases[] = {
        {Recording::LateChord, 1, "chaud", false, 2},         {Recording::LateChord, 1, "aquatique", false, 2},
        {Recording::LateChord, 1, "deep_space", true, 3},     {Recording::LateChord, 2, "brumeux", false, 2},
        {Recording::LateChord, 2, "chaud", false, 3},         {Recording::ShortLateChord, 1, "brumeux", false, 2},
        {Recording::ShortLateChord, 1, "chaud", false, 4},    {Recording::ShortLateChord, 1, "deep_space", true, 1},
        {Recording::ShortLateChord, 2, "aquatique", false, 4}, {Recording::RingOut, 1, "sacred", false, 1},
        {Recording::RingOut, 1, "spectral", false, 4},        {Recording::RingOut, 1, "ancient_chant", true, 3},
        {Recording::RingOut, 2, "retro", false, 1},           {Recording::RingOut, 2, "frozen_time", true, 1},
        {Recording::NearRoom, 1, "chaud", false, 1},          {Recording::NearRoom, 1, "sombre", false, 3},
        {Recording::NearRoom, 1, "deep_space", true, 1},      {Recording::NearRoom, 1, "spectral", false, 4},
        {Recording::NearRoom, 1, "sacred", false, 3},         {Recording::NearRoom, 1, "frozen_time", true, 1},
    };
    test::TempDir dir;
    for (const Recording r : {Recording::LateChord, Recording::ShortLateChord, Recording::RingOut, Recording::NearRoom}) {
        for (const int channels : {1, 2}) {
            const auto ours = [&](const Case& c) { return c.recording == r && c.channels == channels; };
            if (std::none_of(std::begin(cases), std::end(cases), ours)) continue;
            const std::string file = std::to_string(static_cast<int>(r)) + "-" + std::to_string(channels);
            const test::EnginePtr source = loaded(dir, "source" + file, recorded(r, channels));
            const test::EnginePtr like = loaded(dir, "reference" + file, reference(r, channels));
            ASSERT_TRUE(source && like);
            for (const Case& c : cases) {
                if (!ours(c)) continue;
                const std::string what = std::string(c.id) + " at seed " + std::to_string(c.seed) + ", " +
                                         std::to_string(channels) + " ch, " + name(r);
                ASSERT_EQ(render(like.get(), c), 0) << what << ", reference";
                const double referenceShare = measure(like.get()).share;
                if (const int code = render(source.get(), c); code != 0) {
                    ADD_FAILURE() << what << ": refused (" << code << ")";
                    continue;
                }
                const Rendered got = measure(source.get());
                EXPECT_NEAR(got.loudestLufs, -16.0, 0.5) << what;
                EXPECT_LE(got.truePeakDb, -1.0 + kMeterSlackDb) << what;
                EXPECT_GE(got.share, 0.5 * referenceShare) << what << ": the render holds the chord, not the room";
            }
        }
    }
}

// The freeze position a style's spread gives at a seed: the chain's draws for the step, in key order.
float drawnFreezePosition(NimbralEngine* engine, const char* style, std::uint32_t seed) {
    std::mt19937 planning(seed);
    const AmbientPlan plan = planAmbientRender(*engine, style, nullptr, 40, 20, 50, kMinutes, planning);
    const auto step = std::find(plan.chain.begin(), plan.chain.end(), "spectral_freeze") - plan.chain.begin();
    std::mt19937 rng(stepSeed(seed, "spectral_freeze", static_cast<int>(step), 0));
    for (const auto& [key, range] : plan.ranges.at("spectral_freeze")) {
        const float value = drawParamValue(range.min, range.max, 40, rng);
        if (key == "freeze_position") return value;
    }
    return NAN;
}

// Where the capture holds the chord (a held chord has no floor to avoid), the position drawn is the
// one used; on the ring-out, the same draw lay in the floor and was moved, and the move is what the
// render records.
TEST(ChordOverFloorRender, OnlyACaptureInTheFloorMoves) {
    test::TempDir dir;
    const test::EnginePtr held = loaded(dir, "held", test::ringingChord(kRate, 20.0f, 2, false));
    const test::EnginePtr ringOut = loaded(dir, "ring-out", recorded(Recording::RingOut, 2));
    ASSERT_TRUE(held && ringOut);
    const Case sacred{Recording::RingOut, 2, "sacred", false, 1};
    const float drawn = drawnFreezePosition(held.get(), "sacred", 1);
    ASSERT_EQ(render(held.get(), sacred), 0);
    EXPECT_EQ(usedValue(held.get(), "spectral_freeze", "freeze_position"), drawn);
    ASSERT_EQ(render(ringOut.get(), sacred), 0);
    EXPECT_LT(usedValue(ringOut.get(), "spectral_freeze", "freeze_position"), drawn);
}

// A Custom freeze: with its position left to the module's own draw it moves onto the chord, and the
// values it records, set again, render the same samples; set in the floor, it stays and freezes it.
TEST(ChordOverFloorRender, ACustomFreezeMovesOnlyWhereItsPositionIsDrawn) {
    test::TempDir dir;
    const test::EnginePtr engine = loaded(dir, "ring-out", recorded(Recording::RingOut, 1));
    ASSERT_TRUE(engine);
    const char* chain[] = {"spectral_freeze", "lowpass", "reverb"};
    const PackedSeed seed = packSeed(50, 0, 0, 1);
    const auto custom = [&](std::vector<const char*> keys, std::vector<float> values) {
        std::vector<const char*> modules(keys.size(), "spectral_freeze");
        return engineGenerateCustom(engine.get(), chain, 3, modules.data(), keys.data(), values.data(),
                                    static_cast<int>(values.size()), 50, 0, kMinutes, seed, nullptr, nullptr);
    };

    ASSERT_EQ(custom({}, {}), 0);
    const Rendered drawn = measure(engine.get());
    EXPECT_NEAR(drawn.loudestLufs, -16.0, 0.5);
    EXPECT_GT(drawn.share, 0.4) << "the drawn capture holds the chord";
    std::vector<const char*> keys;
    std::vector<float> values;
    std::vector<std::string> names;
    char m[64], k[64];
    float value = 0.0f;
    for (int i = 0; i < engineGetUsedParamCount(engine.get()); ++i) {
        engineGetUsedParam(engine.get(), i, m, 64, k, 64, &value);
        if (std::string(m) == "spectral_freeze") {
            names.emplace_back(k);
            values.push_back(value);
        }
    }
    for (const auto& n : names) keys.push_back(n.c_str());
    ASSERT_EQ(custom(keys, values), 0);
    EXPECT_EQ(measure(engine.get()).left, drawn.left) << "the recorded position renders the same samples";

    ASSERT_EQ(custom({"freeze_position"}, {0.8f}), 0);
    EXPECT_EQ(usedValue(engine.get(), "spectral_freeze", "freeze_position"), 0.8f);
    EXPECT_LT(measure(engine.get()).share, 0.3) << "a position set in the floor freezes the floor";
}

}  // namespace
}  // namespace nimbral
