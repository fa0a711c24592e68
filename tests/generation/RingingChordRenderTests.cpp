// A chord left to ring (a recording whose ring-out is most of its length) rendered by Dreamscape
// styles and mood presets at seeds whose pieces were drawn from the ring-out: every render holds
// the chord and reaches the loudness target, as a held sound's render does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/RenderEngine.h"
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
// libebur128 reads a true peak held at -1 dBTP on the engine's finer meter up to 0.006 dB higher
// on some renders (its 4 times oversampling has its own ripple).
constexpr double kMeterSlackDb = 0.01;

struct Case {
    float seconds;
    int channels;
    const char* id;
    bool preset;
    std::uint32_t seed;
};

std::string describe(const Case& c) {
    return std::string(c.id) + " at seed " + std::to_string(c.seed) + ", " + std::to_string(c.channels) + " ch, " +
           std::to_string(static_cast<int>(c.seconds)) + " s";
}

// Styles at chaos 40, brightness 20, stretch intensity 50; presets at their own values.
int render(NimbralEngine* engine, const Case& c) {
    return test::renderDreamscape(engine, {c.id, c.preset}, c.seed, kMinutes, 40, 20, 50);
}

struct Rendered {
    double loudestLufs = -HUGE_VAL, truePeakDb = -HUGE_VAL, shareOnChord = 0.0;
};

Rendered measure(NimbralEngine* engine) {
    const test::OutputLevels output = test::outputLevels(engine, kRate);
    return {output.loudestLufs, output.truePeakDb,
            test::shareOnHarmonics(output.channels, output.count, kRate, test::chordNotesHz())};
}

test::EnginePtr loadedChord(const test::TempDir& dir, float seconds, int channels, bool ringing) {
    const std::string path = dir.file(std::string(ringing ? "ringing" : "held") + std::to_string(channels) + ".wav");
    test::EnginePtr engine(engineCreate());
    if (!test::writeAudioFile(path, test::ringingChord(kRate, seconds, channels, ringing), kRate, 24) ||
        engineLoadSource(engine.get(), path.c_str()) != 0)
        return nullptr;
    return engine;
}

// Each case was refused as silent when every piece paulstretch joined came from the ring-out: at
// seeds 1 and 9 most styles and presets draw a 12-s chord's pieces there, and at most seeds a
// 40-s one's. Now each reaches -16 LUFS under -1 dBTP, and holds much of the share of its energy
// on the chord's harmonics that the same chain and seed give the chord held at its first level: a
// chain's own noise raised in the chord's place would take most of it. (At least 0.4 of it:
// "cristallin" high-passes away the fundamentals, and the upper harmonics it keeps die away
// fastest, so its shimmer and delay weigh more in a ringing chord's render at every seed.)
TEST(RingingChordRender, EveryPieceStretchedHoldsTheChord) {
    const Case cases[] = {
        {12, 1, "minimal", false, 1},       {12, 1, "cristallin", false, 9},    {12, 1, "deep_space", true, 9},
        {12, 1, "abyss", true, 3},          {12, 1, "dense_fog", true, 7},      {12, 2, "spatial", false, 1},
        {12, 2, "alien", false, 9},         {12, 2, "sound_mutation", true, 1}, {12, 2, "alien_contact", true, 3},
        {12, 2, "cristallin", false, 7},    {40, 2, "drone_profond", false, 3}, {40, 2, "harmonic_healing", true, 3},
    };
    test::TempDir dir;
    for (const float seconds : {12.0f, 40.0f}) {
        for (const int channels : {1, 2}) {
            const auto ours = [&](const Case& c) { return c.seconds == seconds && c.channels == channels; };
            if (std::none_of(std::begin(cases), std::end(cases), ours)) continue;
            const test::EnginePtr ringing = loadedChord(dir, seconds, channels, true);
            const test::EnginePtr held = loadedChord(dir, seconds, channels, false);
            ASSERT_TRUE(ringing && held);
            for (const Case& c : cases) {
                if (!ours(c)) continue;
                ASSERT_EQ(render(held.get(), c), 0) << describe(c) << ", held";
                const double heldShare = measure(held.get()).shareOnChord;
                if (const int code = render(ringing.get(), c); code != 0) {
                    ADD_FAILURE() << describe(c) << ": refused (" << code << ")";
                    continue;
                }
                const Rendered r = measure(ringing.get());
                EXPECT_NEAR(r.loudestLufs, -16.0, 0.5) << describe(c);
                EXPECT_LE(r.truePeakDb, -1.0 + kMeterSlackDb) << describe(c);
                EXPECT_GE(r.shareOnChord, 0.4 * heldShare) << describe(c) << ": the render holds the chord, not noise";
            }
        }
    }
}

}  // namespace
}  // namespace nimbral
