// Whole Dreamscape and Custom renders through the engine's entry points, on a short
// synthetic instrument note: length, ceiling, repeatability, overrides and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "tests/support/EngineHandle.h"
#include "engine/mastering/FineTruePeak.h"
#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "engine/mastering/LoudnessMeter.h"
#include "generation/StyleCatalog.h"
#include "tests/support/FfmpegMeter.h"
#include "tests/support/RenderLevels.h"
#include "tests/support/StereoBass.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using nimbral::test::EnginePtr;

constexpr int kRate = 22050;
constexpr float kMinutes = 0.5f;
constexpr float kCeiling = 0.8912509f;

// A plucked, slightly detuned harmonic note with a breathy attack.
std::vector<float> instrumentNote(float seconds, float detune, std::uint32_t seed) {
    const auto n = static_cast<std::size_t>(seconds * kRate);
    auto noise = test::whiteNoise(seconds, kRate, 0.05f, seed);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * M_PI * 196.0 * h * detune * t) / h;
        x[i] = static_cast<float>(0.3 * v * std::exp(-1.5 * t) + noise[i] * std::exp(-20 * t));
    }
    return x;
}

// Two microphones hearing different notes, the right one about 6 LU quieter.
std::vector<std::vector<float>> unbalancedPair() {
    std::vector<float> right = instrumentNote(2.0f, 1.26f, 5);
    for (float& v : right) v *= 0.5f;
    return {instrumentNote(2.0f, 1.0f, 4), right};
}

class GenerationRender : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        stereoPath_ = dir_->file("note.wav");
        monoPath_ = dir_->file("mono.wav");
        unbalancedPath_ = dir_->file("unbalanced.wav");
        ASSERT_TRUE(test::writeAudioFile(stereoPath_, {instrumentNote(2.0f, 1.0f, 1), instrumentNote(2.0f, 1.003f, 2)},
                                         kRate, 24));
        ASSERT_TRUE(test::writeAudioFile(monoPath_, {instrumentNote(2.0f, 1.0f, 3)}, kRate, 24));
        ASSERT_TRUE(test::writeAudioFile(unbalancedPath_, unbalancedPair(), kRate, 24));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    EnginePtr load(const std::string& path) {
        EnginePtr engine(engineCreate());
        EXPECT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);
        return engine;
    }

    static void expectMastered(NimbralEngine* engine, const std::string& what) {
        const auto expected = static_cast<std::int64_t>(kMinutes * 60.0f * kRate);
        ASSERT_EQ(engineGetOutputChannelCount(engine), 2) << what;
        ASSERT_EQ(engineGetOutputSampleCount(engine), expected) << what;
        for (int c = 0; c < 2; ++c) {
            const float* x = engineGetOutputChannel(engine, c);
            double energy = 0.0;
            for (std::int64_t i = 0; i < expected; ++i) {
                ASSERT_TRUE(std::isfinite(x[i])) << what << " sample " << i;
                ASSERT_LE(std::fabs(x[i]), kCeiling) << what << " sample " << i;
                energy += static_cast<double>(x[i]) * x[i];
            }
            EXPECT_GT(std::sqrt(energy / static_cast<double>(expected)), 1e-3) << what << " is not silent";
        }
    }

    static std::vector<float> channel(NimbralEngine* engine, int c) {
        const float* x = engineGetOutputChannel(engine, c);
        return {x, x + engineGetOutputSampleCount(engine)};
    }

    static test::TempDir* dir_;
    static std::string stereoPath_;
    static std::string monoPath_;
    static std::string unbalancedPath_;
};

test::TempDir* GenerationRender::dir_ = nullptr;
std::string GenerationRender::stereoPath_;
std::string GenerationRender::monoPath_;
std::string GenerationRender::unbalancedPath_;

TEST_F(GenerationRender, EveryStyleRendersAMasteredSoundscape) {
    auto engine = load(stereoPath_);
    for (const auto& style : styleCatalog()) {
        const PackedSeed code = packSeed(50, 0, 50, 1234);
        ASSERT_EQ(engineGenerateAmbient(engine.get(), style.id.c_str(), nullptr, 50, 0, 50, kMinutes, code, nullptr,
                                        nullptr),
                  0)
            << style.id;
        expectMastered(engine.get(), style.id);
    }
}

TEST_F(GenerationRender, EveryMoodPresetRendersAMasteredSoundscape) {
    auto engine = load(stereoPath_);
    for (const auto& preset : moodPresetCatalog()) {
        const PackedSeed code = packSeed(preset.chaos, preset.brightness, preset.stretch, 99);
        ASSERT_EQ(engineGenerateAmbient(engine.get(), preset.styleId.c_str(), preset.id.c_str(), preset.chaos,
                                        preset.brightness, preset.stretch, kMinutes, code, nullptr, nullptr),
                  0)
            << preset.id;
        expectMastered(engine.get(), preset.id);
    }
}

TEST_F(GenerationRender, RendersWhoseCeilingCutsInStillEndAtTheLoudnessTarget) {
    // From this note the stereo steps of these styles push the true peak over the
    // ceiling, which then scales the whole render below its loudness target.
    auto engine = load(stereoPath_);
    const PackedSeed code = packSeed(50, 0, 50, 1234);
    std::vector<float> parallelLeft;
    for (const char* style : {"resonant", "brumeux", "alien"}) {
        ASSERT_EQ(engineGenerateAmbient(engine.get(), style, nullptr, 50, 0, 50, kMinutes, code, nullptr, nullptr), 0);
        const auto levels = test::renderLevels({engineGetOutputChannel(engine.get(), 0), engineGetOutputChannel(engine.get(), 1)},
                                               static_cast<int>(engineGetOutputSampleCount(engine.get())), kRate);
        EXPECT_NEAR(levels.loudestLufs, -16.0, 0.5) << style;
        EXPECT_LE(levels.truePeakDb, -1.0) << style;
        parallelLeft = channel(engine.get(), 0);
    }
    // The correction is as repeatable as the rest: channels rendered in turn match bit for bit.
    engineSetLowMemoryMode(engine.get(), true);
    ASSERT_EQ(engineGenerateAmbient(engine.get(), "alien", nullptr, 50, 0, 50, kMinutes, code, nullptr, nullptr), 0);
    EXPECT_EQ(channel(engine.get(), 0), parallelLeft);
}

// Left minus right loudness of two channels of count samples.
double balanceOf(const float* left, const float* right, int count) {
    return measureIntegratedLoudness(left, count, kRate) - measureIntegratedLoudness(right, count, kRate);
}

TEST_F(GenerationRender, StereoRendersKeepTheSourcesBalanceAndAMonoLowEnd) {
    // Each channel runs its own chain with its own draws, and the bass mono makes the low end
    // one signal: from this source most renders end well away from the source's balance and
    // are brought back by lowering one channel above the bass mono's crossover only.
    const struct { const char* id; bool preset; } jobs[] = {
        {"retro", false}, {"brumeux", false}, {"sacred", false}, {"dense_fog", true},
        {"evolutif", false}, {"harmonic_healing", true}, {"chimera", false},
    };
    auto engine = load(unbalancedPath_);
    const RenderEngine& state = *engine;
    const double source = balanceOf(state.source.getReadPointer(0), state.source.getReadPointer(1),
                                    state.source.getNumSamples());
    ASSERT_NEAR(source, 6.0, 0.5);
    for (const auto& job : jobs) {
        int code;
        if (job.preset) {
            const auto& presets = moodPresetCatalog();
            const auto p = std::find_if(presets.begin(), presets.end(), [&](const MoodPreset& m) { return m.id == job.id; });
            ASSERT_NE(p, presets.end()) << job.id;
            code = engineGenerateAmbient(engine.get(), p->styleId.c_str(), job.id, p->chaos, p->brightness, p->stretch,
                                         kMinutes, packSeed(p->chaos, p->brightness, p->stretch, 99), nullptr, nullptr);
        } else {
            code = engineGenerateAmbient(engine.get(), job.id, nullptr, 50, 0, 50, kMinutes, packSeed(50, 0, 50, 1234),
                                         nullptr, nullptr);
        }
        ASSERT_EQ(code, 0) << job.id;
        const auto n = static_cast<int>(engineGetOutputSampleCount(engine.get()));
        const float* left = engineGetOutputChannel(engine.get(), 0);
        const float* right = engineGetOutputChannel(engine.get(), 1);
        EXPECT_NEAR(balanceOf(left, right, n), source, 1.0) << job.id;
        // An identical low end reads at least 20 dB under the mid; one channel lowered whole
        // (the low end panned to a side) reads 6 to 17 dB under it.
        EXPECT_LT(test::sideOverMidBelowDb(left, right, n, kRate, 120.0), -20.0) << job.id;
        const auto levels = test::renderLevels({left, right}, n, kRate);
        EXPECT_NEAR(levels.loudestLufs, -16.0, 0.5) << job.id;
        EXPECT_LE(levels.truePeakDb, -1.0) << job.id;
    }
}

TEST_F(GenerationRender, SameSeedRepeatsAndAnotherSeedDiffers) {
    auto engine = load(stereoPath_);
    const PackedSeed code = packSeed(70, 10, 40, 4242);
    ASSERT_EQ(engineGenerateAmbient(engine.get(), "random", nullptr, 70, 10, 40, kMinutes, code, nullptr, nullptr), 0);
    const auto left = channel(engine.get(), 0);
    const auto right = channel(engine.get(), 1);
    const auto params = engineGetUsedParamCount(engine.get());
    ASSERT_EQ(engineGenerateAmbient(engine.get(), "random", nullptr, 70, 10, 40, kMinutes, code, nullptr, nullptr), 0);
    EXPECT_EQ(channel(engine.get(), 0), left);
    EXPECT_EQ(channel(engine.get(), 1), right);
    EXPECT_EQ(engineGetUsedParamCount(engine.get()), params);

    const PackedSeed other = packSeed(70, 10, 40, 4243);
    ASSERT_EQ(engineGenerateAmbient(engine.get(), "random", nullptr, 70, 10, 40, kMinutes, other, nullptr, nullptr), 0);
    EXPECT_NE(channel(engine.get(), 0), left);
}

TEST_F(GenerationRender, MonoSourcesRenderOneChannelAtTheLoudnessOfAStereoRender) {
    // Without the master's level steps a mono render stays at the level its chain leaves, tens
    // of LU under a stereo render of the same sound, and "spectral" ended here on a sample of
    // -32 dBFS.
    auto engine = load(monoPath_);
    struct Reports {
        std::vector<std::string> texts;
    };
    for (const char* style : {"sombre", "alien", "spectral", "minimal"}) {
        Reports reports;
        const auto record = [](float, const char* text, void* user) {
            auto& texts = static_cast<Reports*>(user)->texts;
            if (texts.empty() || texts.back() != text) texts.emplace_back(text);
        };
        ASSERT_EQ(engineGenerateAmbient(engine.get(), style, nullptr, 30, 0, 20, kMinutes, packSeed(30, 0, 20, 5),
                                        record, &reports),
                  0)
            << style;
        ASSERT_EQ(engineGetOutputChannelCount(engine.get()), 1) << style;
        const auto x = channel(engine.get(), 0);
        const auto n = static_cast<int>(x.size());
        EXPECT_GE(n, static_cast<int>(0.95f * kMinutes * 60 * kRate)) << style;
        EXPECT_LE(n, static_cast<int>(1.05f * kMinutes * 60 * kRate)) << style;
        const auto levels = test::renderLevels({x.data()}, n, kRate);
        EXPECT_NEAR(levels.loudestLufs, -16.0, 0.5) << style;
        EXPECT_LE(levels.truePeakDb, -1.0) << style;
        EXPECT_LE(toDecibels(measureFineTruePeak(x.data(), n)), -1.0) << style;
        // The master fade: silent at both ends.
        EXPECT_EQ(x.front(), 0.0f) << style;
        EXPECT_EQ(x.back(), 0.0f) << style;
        EXPECT_LT(test::peakOf(std::vector<float>(x.end() - kRate / 100, x.end())), 1e-3f) << style;
        // The stereo render's last texts, without those of its stereo steps.
        ASSERT_GE(reports.texts.size(), 2u) << style;
        EXPECT_EQ(reports.texts[reports.texts.size() - 2], "Applying fade...") << style;
        EXPECT_EQ(reports.texts.back(), "Finalizing...") << style;
        EXPECT_EQ(std::count(reports.texts.begin(), reports.texts.end(), "Normalizing stereo..."), 0) << style;
    }
}

TEST_F(GenerationRender, AnyChainEndsUnderTheCeilingAsFfmpegsMeterReadsIt) {
    // An equaliser whose notch, at Q 0.05 and -48 dB (as a chain code can carry them),
    // takes the middle of a tone over noise: what stays lies close to the Nyquist frequency,
    // where the limiter's own estimate of the peaks between samples read low. Renders like
    // these ended at -0.2 dBTP as ffmpeg read them, with their sample peaks at -1.02 dBFS.
    if (!test::ffmpegAvailable()) GTEST_SKIP() << "ffmpeg is not installed";
    const int rate = 44100;
    const std::string path = dir_->file("tone-and-noise.wav");
    std::vector<float> x = test::sine(220.0f, 6.0f, rate, 0.4f);
    const auto noise = test::whiteNoise(6.0f, rate, 0.1f, 8);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += noise[i];
    ASSERT_TRUE(test::writeAudioFile(path, {x, x}, rate, 24));
    auto engine = load(path);
    const char* modules[] = {"eq_parametric"};
    const char* oModules[] = {"eq_parametric", "eq_parametric"};
    const char* oParams[] = {"mid1_q", "mid1_gain_db"};
    const float oValues[] = {0.05f, -48.0f};
    for (const std::uint32_t seed : {6u, 19u, 21u}) {
        ASSERT_EQ(engineGenerateCustom(engine.get(), modules, 1, oModules, oParams, oValues, 2, 50, 0, 0.5f,
                                       packSeed(50, 0, 50, seed), nullptr, nullptr),
                  0);
        const std::string result = dir_->file("eq-" + std::to_string(seed) + ".wav");
        ASSERT_EQ(engineSaveOutput(engine.get(), result.c_str()), 0);
        double loudest = -HUGE_VAL;
        for (int c = 0; c < 2; ++c) {
            const test::FfmpegLevel level = test::ffmpegLevel(result, c);
            EXPECT_LE(level.peakDb, -1.0) << "seed " << seed << ", channel " << c;
            loudest = std::max(loudest, level.lufs);
        }
        EXPECT_NEAR(loudest, -16.0, 0.5) << "seed " << seed;
    }
}

TEST_F(GenerationRender, CustomOverridesFixValuesPerChannel) {
    auto engine = load(stereoPath_);
    const char* modules[] = {"paulstretch", "reverb"};
    const char* oModules[] = {"paulstretch", "reverb", "reverb"};
    const char* oParams[] = {"stretch_factor", "wet", "wet@1"};
    const float oValues[] = {12.0f, 0.2f, 0.7f};
    ASSERT_EQ(engineGenerateCustom(engine.get(), modules, 2, oModules, oParams, oValues, 3, 40, 0, kMinutes,
                                   packSeed(40, 0, 0, 77), nullptr, nullptr),
              0);
    expectMastered(engine.get(), "custom");
    bool sawLeft = false, sawRight = false;
    char module[64], param[64];
    float value = 0.0f;
    for (int i = 0; i < engineGetUsedParamCount(engine.get()); ++i) {
        ASSERT_EQ(engineGetUsedParam(engine.get(), i, module, 64, param, 64, &value), 0);
        if (std::string(module) == "reverb" && std::string(param) == "wet") {
            sawLeft = true;
            EXPECT_EQ(value, 0.2f);
        }
        if (std::string(module) == "reverb" && std::string(param) == "wet@1") {
            sawRight = true;
            EXPECT_EQ(value, 0.7f);
        }
    }
    EXPECT_TRUE(sawLeft);
    EXPECT_TRUE(sawRight);
}

TEST_F(GenerationRender, ASilentResultIsRefusedWithItsOwnCodeAndKeepsNothing) {
    // At 8 kHz this bit crusher holds each value for 64 samples and its filter takes the
    // steps away: nothing of the sound is left, mastered (stereo) or not (mono).
    const std::string stereo = dir_->file("phone-stereo.wav"), mono = dir_->file("phone-mono.wav");
    ASSERT_TRUE(test::writeAudioFile(stereo, {test::sine(220.0f, 2.0f, 8000, 0.4f), test::sine(330.0f, 2.0f, 8000, 0.4f)},
                                     8000, 16));
    ASSERT_TRUE(test::writeAudioFile(mono, {test::sine(220.0f, 2.0f, 8000, 0.4f)}, 8000, 16));
    const char* modules[] = {"paulstretch", "bitcrush"};
    const char* oModules[] = {"bitcrush", "bitcrush", "bitcrush", "bitcrush"};
    const char* oParams[] = {"bits", "sample_hold", "wet", "analog_filter"};
    const float crushing[] = {16.0f, 64.0f, 1.0f, 0.95f};
    const float gentle[] = {16.0f, 1.0f, 0.5f, 0.5f};
    for (const std::string& path : {stereo, mono}) {
        auto engine = load(path);
        EXPECT_EQ(engineGenerateCustom(engine.get(), modules, 2, oModules, oParams, crushing, 4, 40, 0, 0.1f,
                                       packSeed(40, 0, 0, 5), nullptr, nullptr),
                  kEngineResultSilent)
            << path;
        EXPECT_EQ(engineGetOutputSampleCount(engine.get()), 0) << path;
        EXPECT_EQ(engineGetUsedParamCount(engine.get()), 0) << path;
        // The same chain with the sound left in it is a result.
        EXPECT_EQ(engineGenerateCustom(engine.get(), modules, 2, oModules, oParams, gentle, 4, 40, 0, 0.1f,
                                       packSeed(40, 0, 0, 5), nullptr, nullptr),
                  0)
            << path;
        EXPECT_GT(engineGetOutputSampleCount(engine.get()), 0) << path;
    }
}

TEST_F(GenerationRender, NoSourceAndCancelRightAfterTheStart) {
    EnginePtr empty(engineCreate());
    EXPECT_EQ(engineGenerateAmbient(empty.get(), "lumineux", nullptr, 50, 0, 50, kMinutes, 1, nullptr, nullptr), -1);
    EXPECT_EQ(engineGenerateCustom(empty.get(), nullptr, 0, nullptr, nullptr, nullptr, 0, 50, 0, 1, 1, nullptr,
                                   nullptr),
              -1);

    auto engine = load(stereoPath_);
    for (int round = 0; round < 3; ++round) {
        engineResetCancel(engine.get());
        std::atomic<int> result{1};
        std::thread worker([&] {
            result = engineGenerateAmbient(engine.get(), "lumineux", nullptr, 50, 0, 50, 2.0f, packSeed(50, 0, 50, 9),
                                           nullptr, nullptr);
        });
        engineRequestCancel(engine.get());
        worker.join();
        EXPECT_EQ(result.load(), -3) << "a cancel issued right after the start is honoured";
    }
    // The request was consumed: the next render runs to the end.
    EXPECT_EQ(engineGenerateAmbient(engine.get(), "minimal", nullptr, 10, 0, 10, kMinutes, packSeed(10, 0, 10, 9),
                                    nullptr, nullptr),
              0);
}

}  // namespace
}  // namespace nimbral
