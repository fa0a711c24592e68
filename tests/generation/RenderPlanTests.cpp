// What the Dreamscape and Custom renders decide before any audio runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/EngineHandle.h"
#include "engine/RenderEngineState.h"
#include "generation/RenderBodies.h"

namespace nimbral {
namespace {

using nimbral::test::EnginePtr;

// Plans ambient and custom renders and checks the module chain and parameter ranges they come back
// with; no sound is rendered. The fixture holds an engine and a random generator, and ambient()
// hands both to planAmbientRender, so a change to engine->sourceProfile shows in the plans made
// after it. The tests then read plan.chain for which modules run and plan.ranges, keyed by module
// and then parameter, for the values left open. CustomPlan needs neither engine nor generator:
// planCustomRender takes C arrays of names and values, and its log line on stderr is checked as
// well.
class RenderPlan : public testing::Test {
protected:
    EnginePtr engine{engineCreate()};
    // A fixed seed makes the draws repeat. Each test gets a fresh fixture, but calls to ambient()
    // within one test go on along the same sequence, so adding a call shifts the draws of those
    // after it.
    std::mt19937 rng{7};

    AmbientPlan ambient(const char* style, const char* preset = nullptr, int chaos = 50, int brightness = 0,
                        int intensity = 50, float minutes = 1.0f) {
        return planAmbientRender(*engine, style, preset, chaos, brightness, intensity, minutes, rng);
    }
};

bool has(const std::vector<std::string>& v, const char* id) { return std::find(v.begin(), v.end(), id) != v.end(); }

TEST_F(RenderPlan, StretchIntensityFixesTheSliderParameter) {
    struct Case { int intensity; float want; };
    // Intensity is a percentage of the 3 to 100 slider: 50 gives 3 + 0.5 * 97 = 51.5. Values
    // outside 0 to 100 are clamped, so -5 lands on 3 and 150 on 100, and the range closes to that
    // one value.
    for (const Case& k : {Case{50, 51.5f}, Case{-5, 3.0f}, Case{150, 100.0f}}) {
        const auto plan = ambient("sombre", nullptr, 50, 0, k.intensity);
        const ParamRange r = plan.ranges.at("paulstretch").at("stretch_factor");
        EXPECT_EQ(r.min, k.want) << k.intensity;
        EXPECT_EQ(r.max, k.want) << k.intensity;
    }
    EXPECT_EQ(ambient(nullptr).chain.front(), "paulstretch") << "a null style renders lumineux";
    EXPECT_TRUE(has(ambient(nullptr).chain, "chord_layer"));
}

TEST_F(RenderPlan, PresetsSwitchStyleAndOverrideRanges) {
    const auto ocean = ambient("lumineux", "deep_ocean");
    EXPECT_TRUE(has(ocean.chain, "phaser")) << "deep_ocean renders the aquatique recipe";
    // At the default intensity of 50 the slider would have fixed both ends at 51.5; the preset
    // leaves 35 to 55 open instead.
    EXPECT_EQ(ocean.ranges.at("paulstretch").at("stretch_factor").min, 35.0f) << "the preset range beats the slider";
    EXPECT_EQ(ocean.ranges.at("paulstretch").at("stretch_factor").max, 55.0f);
    // An empty preset id counts as no preset, so the requested style stands.
    const auto plain = ambient("lumineux", "");
    EXPECT_TRUE(has(plain.chain, "chord_layer"));
}

TEST_F(RenderPlan, FreezeHoldFollowsTheTargetDuration) {
    // 12 minutes is 720 s, and the hold is capped at 600 s. Two minutes, below, give 120 s
    // uncapped, and a target of 0 sets no hold.
    const auto ten = ambient("spectral", "frozen_time", 50, 0, 50, 12.0f);
    EXPECT_EQ(ten.ranges.at("spectral_freeze").at("freeze_duration").min, 600.0f);
    const auto two = ambient("spectral", nullptr, 50, 0, 50, 2.0f);
    EXPECT_EQ(two.ranges.at("spectral_freeze").at("freeze_duration").max, 120.0f);
    const auto none = ambient("spectral", "frozen_time", 50, 0, 50, 0.0f);
    EXPECT_EQ(none.ranges.at("spectral_freeze").at("freeze_duration").min, 450.0f) << "preset range stays";
}

TEST_F(RenderPlan, LowpassGuaranteeAndReshaping) {
    // Random chains always carry a filter; a recipe with a highpass gets no lowpass.
    const auto cristallin = ambient("cristallin", nullptr, 0, 0);
    EXPECT_FALSE(has(cristallin.chain, "lowpass"));
    const ParamRange hp = cristallin.ranges.at("highpass").at("cutoff");
    // At chaos 0 the range closes on the geometric mean of its ends: sqrt(60 * 400) is about 155
    // Hz. The low-pass below starts from its own mean, about 219 Hz, but keeps 10 % of width above
    // it.
    EXPECT_FLOAT_EQ(hp.min, std::sqrt(60.0f * 400.0f));
    EXPECT_EQ(hp.min, hp.max) << "chaos 0 leaves a single high-pass value";

    const auto sombre = ambient("sombre", nullptr, 0, 0);
    const ParamRange lp = sombre.ranges.at("lowpass").at("cutoff");
    const float c = std::sqrt(60.0f * 800.0f);
    EXPECT_FLOAT_EQ(lp.min, c);
    EXPECT_FLOAT_EQ(lp.max, 1.1f * c);
}

TEST_F(RenderPlan, BrightSettingsRaiseTheFloorOnDarkSources) {
    engine->sourceProfile.centroidHz = 400.0f;
    engine->sourceProfile.hfEdgeHz = 9000.0f;
    engine->sourceProfile.midDb = -20.0f;
    engine->sourceProfile.highDb = -60.0f;
    // Stops here if the made-up profile is not classed as dark, since the cutoff check below would
    // then prove nothing about dark sources.
    ASSERT_EQ(classifyTone(engine->sourceProfile), ToneDark);
    const auto plan = ambient("vintage", nullptr, 0, 100);
    EXPECT_GE(plan.ranges.at("lowpass").at("cutoff").min, 9000.0f);
}

TEST_F(RenderPlan, AFilterlessRecipeGainsALowpassThatBrightnessDoesNotServe) {
    const auto plan = ambient("sacred", nullptr, 50, -60);
    // Guards the two index reads below. The low-pass goes in second, right behind the module that
    // makes the sound.
    ASSERT_GE(plan.chain.size(), 2u);
    EXPECT_EQ(plan.chain[0], "spectral_freeze");
    EXPECT_EQ(plan.chain[1], "lowpass");
    EXPECT_EQ(plan.ranges.at("lowpass").at("resonance").max, 0.1f) << "not the dark brightness range 0.3-0.6";
    EXPECT_EQ(plan.ranges.at("lowpass").at("order").min, 2.0f);
}

TEST(CustomPlan, OverridesDurationAndBrightness) {
    // The null module is skipped, leaving three in the chain. The null parameter name further down
    // still counts towards the 3 in the log line, which reports the number of overrides passed in.
    const char* modules[] = {"paulstretch", nullptr, "formant", "spectral_freeze"};
    const char* oModules[] = {"formant", "formant", "paulstretch"};
    const char* oParams[] = {"vowel_index", nullptr, "depth@1"};
    const float oValues[] = {1.0f, 9.0f, 0.25f};

    testing::internal::CaptureStderr();
    auto plan = planCustomRender(modules, 4, oModules, oParams, oValues, 3, -60, 0.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(plan.chain, (std::vector<std::string>{"paulstretch", "formant", "spectral_freeze"}));
    // A target of 0 minutes falls back to 5, and the freeze hold follows from it: 5 * 60 = 300 s.
    EXPECT_EQ(plan.minutes, 5.0f);
    EXPECT_EQ(plan.ranges.at("formant").at("vowel_index").min, 1.0f) << "an override beats the brightness range";
    EXPECT_EQ(plan.ranges.at("formant").at("brightness").min, 0.2f) << "brightness fills what the user left open";
    EXPECT_EQ(plan.ranges.at("paulstretch").at("depth@1").max, 0.25f);
    EXPECT_EQ(plan.ranges.at("spectral_freeze").at("freeze_duration").min, 300.0f);
    EXPECT_NE(log.find("[Nimbral:Qor] Applied 3 UI param overrides"), std::string::npos) << log;
    EXPECT_EQ(plan.ranges.count("lowpass"), 0u) << "custom chains get no filter of their own";

    testing::internal::CaptureStderr();
    plan = planCustomRender(modules, 4, oModules, oParams, nullptr, 3, 0, 12.0f);
    const std::string log2 = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log2.find("Applied"), std::string::npos) << "no values: no overrides and no line";
    EXPECT_NE(log2.find("freeze_duration = 600s (target=720s)"), std::string::npos) << log2;
}

}  // namespace
}  // namespace nimbral
