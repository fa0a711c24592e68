// Whole Dreamscape and Custom renders through the engine's entry points, on a short
// synthetic instrument note: length, ceiling, repeatability, overrides and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "tests/support/EngineHandle.h"
#include "engine/mastering/FineTruePeak.h"
#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "engine/mastering/LoudnessMeter.h"
#include "generation/StyleCatalog.h"
#include "tests/support/FfmpegMeter.h"
#include "tests/support/OwnMeter.h"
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

std::vector<float> scaled(std::vector<float> x, float gain) {
    for (float& v : x) v *= gain;
    return x;
}

// Two microphones hearing the same kind of note, the right one 6 dB lower: 6 LU apart in every band.
std::vector<std::vector<float>> offCentrePair() {
    return {instrumentNote(2.0f, 1.0f, 4), scaled(instrumentNote(2.0f, 1.003f, 5), 0.5f)};
}

// A sustained pad of a few partials with slow swells, peaking at peak.
std::vector<float> pad(float seconds, float peak) {
    const auto n = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (int k = 1; k <= 4; ++k) v += std::sin(2 * M_PI * 130.8 * k * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.3 * k * t)) / k;
        x[i] = static_cast<float>(v);
    }
    return scaled(x, peak / test::peakOf(x));
}

// A one-second one-shot at rate: a D3 string plucked once (averaging delays fed a burst of noise),
// stopped after 0.3 s.
std::vector<float> pluckedHit(int rate) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> burst(-1.0f, 1.0f);
    std::vector<float> string(static_cast<std::size_t>(rate / 146.83)), x(static_cast<std::size_t>(rate), 0.0f);
    for (float& v : string) v = burst(rng);
    for (std::size_t i = 0, at = 0; i < static_cast<std::size_t>(rate * 3 / 10); ++i) {
        const std::size_t next = (at + 1) % string.size();
        x[i] = string[at];
        string[at] = 0.996f * 0.5f * (string[at] + string[next]);
        at = next;
    }
    return x;
}

// Left minus right loudness above 200 Hz, read with the tests' own meter and high-pass.
double aboveBalance(const float* left, const float* right, int count) {
    return test::ownLufsAbove(left, count, kRate, 200.0) - test::ownLufsAbove(right, count, kRate, 200.0);
}

// A style, or a mood preset with its own settings, rendered from the engine's source.
struct Job {
    const char* id;
    bool preset = false;
};

int render(NimbralEngine* engine, const Job& job, float minutes, ProgressCallback callback = nullptr,
           void* user = nullptr) {
    if (!job.preset)
        return engineGenerateAmbient(engine, job.id, nullptr, 50, 0, 50, minutes, packSeed(50, 0, 50, 1234), callback,
                                     user);
    const auto& presets = moodPresetCatalog();
    const auto p = std::find_if(presets.begin(), presets.end(), [&](const MoodPreset& m) { return m.id == job.id; });
    if (p == presets.end()) return -100;
    return engineGenerateAmbient(engine, p->styleId.c_str(), job.id, p->chaos, p->brightness, p->stretch, minutes,
                                 packSeed(p->chaos, p->brightness, p->stretch, 99), callback, user);
}

class GenerationRender : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        stereoPath_ = dir_->file("note.wav");
        monoPath_ = dir_->file("mono.wav");
        offCentrePath_ = dir_->file("off-centre.wav");
        padThreeDbPath_ = dir_->file("pad-3db.wav");
        ASSERT_TRUE(test::writeAudioFile(stereoPath_, {instrumentNote(2.0f, 1.0f, 1), instrumentNote(2.0f, 1.003f, 2)},
                                         kRate, 24));
        ASSERT_TRUE(test::writeAudioFile(monoPath_, {instrumentNote(2.0f, 1.0f, 3)}, kRate, 24));
        ASSERT_TRUE(test::writeAudioFile(offCentrePath_, offCentrePair(), kRate, 24));
        const std::vector<float> sustained = pad(3.0f, 0.5f);
        ASSERT_TRUE(test::writeAudioFile(padThreeDbPath_, {sustained, scaled(sustained, 0.70794576f)}, kRate, 24));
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
    static std::string offCentrePath_;
    static std::string padThreeDbPath_;
};

test::TempDir* GenerationRender::dir_ = nullptr;
std::string GenerationRender::stereoPath_;
std::string GenerationRender::monoPath_;
std::string GenerationRender::offCentrePath_;
std::string GenerationRender::padThreeDbPath_;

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

TEST_F(GenerationRender, StereoRendersKeepTheSourcesBalanceAboveTheBassAndAMonoLowEnd) {
    // Each channel runs its own chain with its own draws, and the bass mono makes the low end
    // one signal: the balance a render can keep is the one above it. Lowering a channel until
    // its whole band met the source's balance took too much of its highs: these renders stood
    // 8.0 to 9.0 LU apart above 200 Hz from the source 6 LU off centre, and 5.9 and 8.6 from the
    // 3 dB one. The side below 120 Hz stays at least as far under the mid as it was then (an
    // identical low end reads at least 20 dB under it; one channel lowered whole, 6 to 17 dB).
    const struct { const std::string* path; Job job; double sideBelowDb; } cases[] = {
        {&offCentrePath_, {"retro"}, -28.0},
        {&offCentrePath_, {"brumeux"}, -23.3},
        {&offCentrePath_, {"sacred"}, -35.6},
        {&offCentrePath_, {"dense_fog", true}, -42.5},
        {&padThreeDbPath_, {"evolutif"}, -26.3},
        {&padThreeDbPath_, {"nuage"}, -24.8},
        {&padThreeDbPath_, {"chimera"}, -30.3},
        {&padThreeDbPath_, {"deep_ocean", true}, -23.6},
        {&padThreeDbPath_, {"cathedral", true}, -31.3},
    };
    for (const auto& c : cases) {
        auto engine = load(*c.path);
        const RenderEngine& state = *engine;
        const double source = aboveBalance(state.source.getReadPointer(0), state.source.getReadPointer(1),
                                           state.source.getNumSamples());
        ASSERT_NEAR(source, c.path == &offCentrePath_ ? 6.0 : 3.0, 0.5);
        ASSERT_EQ(render(engine.get(), c.job, kMinutes), 0) << c.job.id;
        const auto n = static_cast<int>(engineGetOutputSampleCount(engine.get()));
        const float* left = engineGetOutputChannel(engine.get(), 0);
        const float* right = engineGetOutputChannel(engine.get(), 1);
        EXPECT_NEAR(aboveBalance(left, right, n), source, 1.0) << c.job.id;
        EXPECT_LE(test::sideOverMidBelowDb(left, right, n, kRate, 120.0), c.sideBelowDb + 0.05) << c.job.id;
        const test::OwnLevel l = test::ownLevel(left, n, kRate), r = test::ownLevel(right, n, kRate);
        EXPECT_NEAR(std::max(l.lufs, r.lufs), -16.0, 0.5) << c.job.id;
        EXPECT_LE(std::max(l.truePeakDb, r.truePeakDb), -1.0) << c.job.id;
    }
}

TEST_F(GenerationRender, ChannelsThatDifferOnlyBelowTheBassAreNotRebalanced) {
    // The same pad in both channels above 200 Hz; the left alone carries a low hum, 3.9 LU of
    // difference over the whole band. The mono bass shares the hum out, so a render's whole-band
    // balance cannot keep that, and a step judged on it lowered a channel's highs; above the
    // bass these renders stand as their source does, and no channel is lowered.
    const std::string path = dir_->file("hum-left.wav");
    const std::vector<float> sustained = pad(3.0f, 0.4f);
    std::vector<float> left = sustained;
    const auto hum = test::sine(55.0f, 3.0f, kRate, 0.4f);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] += hum[i];
    ASSERT_TRUE(test::writeAudioFile(path, {left, sustained}, kRate, 24));
    auto engine = load(path);
    const RenderEngine& state = *engine;
    const int sourceLength = state.source.getNumSamples();
    const auto whole = [](const float* x, int n) { return test::ownLevel(x, n, kRate).lufs; };
    const double sourceWhole = whole(state.source.getReadPointer(0), sourceLength) -
                               whole(state.source.getReadPointer(1), sourceLength);
    ASSERT_GT(sourceWhole, 3.0);
    ASSERT_NEAR(aboveBalance(state.source.getReadPointer(0), state.source.getReadPointer(1), sourceLength), 0.0, 0.05);
    for (const Job& job : {Job{"random"}, Job{"spectral"}, Job{"evolutif"}, Job{"alien"}}) {
        testing::internal::CaptureStderr();
        ASSERT_EQ(render(engine.get(), job, kMinutes), 0) << job.id;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("lowered by"), std::string::npos) << job.id << "\n" << log;
        // The final loudness ran once, as in a render with no balance to keep.
        const auto first = log.find("Final loudness:");
        ASSERT_NE(first, std::string::npos) << job.id;
        EXPECT_EQ(log.find("Final loudness:", first + 1), std::string::npos) << job.id;
        const auto n = static_cast<int>(engineGetOutputSampleCount(engine.get()));
        const float* l = engineGetOutputChannel(engine.get(), 0);
        const float* r = engineGetOutputChannel(engine.get(), 1);
        EXPECT_NEAR(aboveBalance(l, r, n), 0.0, 1.0) << job.id;
        EXPECT_GT(std::fabs(whole(l, n) - whole(r, n) - sourceWhole), 1.0) << job.id;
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
    // A mono render goes through the stereo render's level steps in its order, with its
    // progress values and without its stereo texts.
    auto engine = load(monoPath_);
    struct Reports {
        std::vector<std::string> texts;
        std::vector<float> values;
    };
    for (const char* style : {"sombre", "alien", "spectral", "minimal"}) {
        Reports reports;
        const auto record = [](float value, const char* text, void* user) {
            auto& r = *static_cast<Reports*>(user);
            r.values.push_back(value);
            if (r.texts.empty() || r.texts.back() != text) r.texts.emplace_back(text);
        };
        ASSERT_EQ(engineGenerateAmbient(engine.get(), style, nullptr, 30, 0, 20, kMinutes, packSeed(30, 0, 20, 5),
                                        record, &reports),
                  0)
            << style;
        ASSERT_EQ(engineGetOutputChannelCount(engine.get()), 1) << style;
        const auto x = channel(engine.get(), 0);
        const auto n = static_cast<int>(x.size());
        EXPECT_EQ(n, static_cast<int>(kMinutes * 60 * kRate)) << style;
        const test::OwnLevel level = test::ownLevel(x.data(), n, kRate);
        EXPECT_NEAR(level.lufs, -16.0, 0.5) << style;
        EXPECT_LE(level.truePeakDb, -1.0) << style;
        EXPECT_LE(toDecibels(measureFineTruePeak(x.data(), n)), -1.0) << style;
        // The master fade: silent at both ends.
        EXPECT_EQ(x.front(), 0.0f) << style;
        EXPECT_EQ(x.back(), 0.0f) << style;
        EXPECT_LT(test::peakOf(std::vector<float>(x.end() - kRate / 100, x.end())), 1e-3f) << style;
        // The chain below the master's share, then the master's own reports, rising to the end;
        // none of the stereo steps' own.
        ASSERT_GE(reports.texts.size(), 3u) << style;
        const std::vector<std::string> last(reports.texts.end() - 3, reports.texts.end());
        EXPECT_EQ(last, (std::vector<std::string>{"Normalizing...", "Applying fade...", "Finalizing..."})) << style;
        const std::vector<float> master(reports.values.end() - 3, reports.values.end());
        EXPECT_EQ(master, (std::vector<float>{0.95f, 0.97f, 0.98f})) << style;
        for (std::size_t i = 0; i + 3 < reports.values.size(); ++i) EXPECT_LE(reports.values[i], 0.92f) << style;
        for (const char* stereoStep : {"Taming resonances...", "Master tone EQ...", "Master low-cut...",
                                       "Normalizing stereo...", "Finalizing stereo..."})
            EXPECT_EQ(std::count(reports.texts.begin(), reports.texts.end(), stereoStep), 0) << style;
    }
}

TEST_F(GenerationRender, MonoRendersAreTheLengthAskedFor) {
    // A chain whose result lies within 5 % of the target keeps its own length: a mono render
    // is cut or padded to the target as a stereo one is, so its fade ends at the target.
    auto engine = load(monoPath_);
    const char* chain[] = {"reverb", "tremolo"};
    for (const float minutes : {1.0f, 10.0f}) {
        const auto target = static_cast<std::int64_t>(minutes * 60.0f * static_cast<float>(kRate));
        for (const Job& job : {Job{"retro"}, Job{"alien"}, Job{"synthwave_dreams", true}, Job{"abyss", true}}) {
            ASSERT_EQ(render(engine.get(), job, minutes), 0) << job.id;
            EXPECT_EQ(engineGetOutputSampleCount(engine.get()), target) << job.id << ", " << minutes << " min";
            const float* x = engineGetOutputChannel(engine.get(), 0);
            EXPECT_EQ(x[target - 1], 0.0f) << job.id << ": the fade ends at the target";
        }
        ASSERT_EQ(engineGenerateCustom(engine.get(), chain, 2, nullptr, nullptr, nullptr, 0, 50, 0, minutes,
                                       packSeed(50, 0, 0, 3), nullptr, nullptr),
                  0);
        EXPECT_EQ(engineGetOutputSampleCount(engine.get()), target) << "custom, " << minutes << " min";
    }
}

TEST_F(GenerationRender, MonoRendersOfPeakyChainsReachTheLoudnessOfAStereoOne) {
    // These chains leave the note's attack standing far above their loudness: the final
    // loudness step alone may take only 6 dB off it, and they ended at -18.8 and -18.0 LUFS.
    auto engine = load(monoPath_);
    for (const Job& job : {Job{"chimera"}, Job{"spectral"}}) {
        ASSERT_EQ(render(engine.get(), job, kMinutes), 0) << job.id;
        const auto n = static_cast<int>(engineGetOutputSampleCount(engine.get()));
        const test::OwnLevel level = test::ownLevel(engineGetOutputChannel(engine.get(), 0), n, kRate);
        EXPECT_NEAR(level.lufs, -16.0, 0.5) << job.id;
        EXPECT_LE(level.truePeakDb, -1.0) << job.id;
    }
}

TEST_F(GenerationRender, QuietRecordingsRenderWhereverTheirLouderCopiesDo) {
    // Chains work on absolute levels (gates, thresholds, the meter's gate): a pad peaking at
    // -50 or -70 dBFS was refused as silent by these styles and mood presets, which render it
    // 40 dB louder, and some refused the mono copy while rendering the two-channel one. A quiet
    // source renders wherever its louder copy does, mono and two-channel alike.
    const auto atPeak = [](std::vector<float> x, double peakDb) {
        return scaled(x, static_cast<float>(std::pow(10.0, peakDb / 20.0)) / test::peakOf(x));
    };
    const std::vector<float> padSound = pad(3.0f, 1.0f), note = instrumentNote(2.0f, 1.0f, 3);
    struct Copy { const char* name; std::vector<float> x; int louder; };  // louder: the copy a quiet one is held to
    const Copy copies[] = {
        {"pad at -10 dBFS", atPeak(padSound, -10.0), -1}, {"pad at -50 dBFS", atPeak(padSound, -50.0), 0},
        {"pad at -70 dBFS", atPeak(padSound, -70.0), 0},  {"note at -2.6 dBFS", atPeak(note, -2.6), -1},
        {"note at -22.6 dBFS", atPeak(note, -22.6), 3},
    };
    constexpr int kCopies = static_cast<int>(std::size(copies));
    // libebur128's true peak (4 times oversampled) and the engine's finer meter disagree by a few
    // ten-thousandths of a dB on some renders: alien's mono render of the note at its normal level
    // reads -0.9997 dBTP here and -1.003 on the engine's meter.
    constexpr double kMeterSlackDb = 0.001;
    std::vector<EnginePtr> engines[2];  // mono, two channels
    for (int i = 0; i < kCopies; ++i) {
        const std::string path = dir_->file("copy-" + std::to_string(i));
        ASSERT_TRUE(test::writeAudioFile(path + "-1.wav", {copies[i].x}, kRate, 24));
        ASSERT_TRUE(test::writeAudioFile(path + "-2.wav", {copies[i].x, copies[i].x}, kRate, 24));
        engines[0].push_back(load(path + "-1.wav"));
        engines[1].push_back(load(path + "-2.wav"));
    }
    for (const Job& job : {Job{"lumineux"}, Job{"sombre"}, Job{"choral"}, Job{"pulsant"}, Job{"alien"},
                           Job{"dreamy_voice", true}, Job{"deep_space", true}}) {
        int code[kCopies][2];
        for (int i = 0; i < kCopies; ++i) {
            for (int shape = 0; shape < 2; ++shape) {
                NimbralEngine* engine = engines[shape][static_cast<std::size_t>(i)].get();
                const std::string what = std::string(job.id) + ", " + copies[i].name + (shape ? ", stereo" : ", mono");
                code[i][shape] = render(engine, job, 0.25f);
                const int louder = copies[i].louder;
                if (louder < 0 || code[louder][shape] != 0) continue;
                EXPECT_EQ(code[i][shape], 0) << what;
                if (code[i][shape] != 0) continue;
                const auto n = static_cast<int>(engineGetOutputSampleCount(engine));
                double loudest = -HUGE_VAL, truePeak = -HUGE_VAL;
                for (int c = 0; c < engineGetOutputChannelCount(engine); ++c) {
                    const test::OwnLevel level = test::ownLevel(engineGetOutputChannel(engine, c), n, kRate);
                    loudest = std::max(loudest, level.lufs);
                    truePeak = std::max(truePeak, level.truePeakDb);
                }
                EXPECT_NEAR(loudest, -16.0, 0.5) << what;
                EXPECT_LE(truePeak, -1.0 + kMeterSlackDb) << what;
            }
            if (copies[i].louder >= 0) {
                EXPECT_EQ(code[i][0], code[i][1]) << job.id << ", " << copies[i].name;
            }
        }
    }
}

TEST_F(GenerationRender, AShortHitJustUnderThePeakTargetRendersAsAtTheTarget) {
    // A one-second hit that "choral" renders at -3 dBFS was refused as silent at -6: a sparse sound
    // leaves some chains near the meter's gate even at full level, which is why every source, not
    // only a very quiet one, is brought to the peak target.
    constexpr int rate = 44100;
    const std::vector<float> hit = pluckedHit(rate);
    for (const int channels : {1, 2}) {
        double loudest[2] = {-HUGE_VAL, -HUGE_VAL};
        for (const double peakDb : {-3.0, -6.0}) {
            const std::vector<float> x =
                scaled(hit, static_cast<float>(std::pow(10.0, peakDb / 20.0)) / test::peakOf(hit));
            const std::string path = dir_->file("hit.wav");
            ASSERT_TRUE(test::writeAudioFile(path, std::vector<std::vector<float>>(channels, x), rate, 24));
            auto engine = load(path);
            const std::string what =
                std::to_string(channels) + " ch at " + std::to_string(static_cast<int>(peakDb)) + " dBFS";
            ASSERT_EQ(engineGenerateAmbient(engine.get(), "choral", nullptr, 50, 0, 50, 0.5f,
                                            packSeed(50, 0, 50, 12345), nullptr, nullptr),
                      0)
                << what;
            const auto n = static_cast<int>(engineGetOutputSampleCount(engine.get()));
            double& l = loudest[peakDb < -4.0 ? 1 : 0];
            for (int c = 0; c < channels; ++c)
                l = std::max(l, test::ownLevel(engineGetOutputChannel(engine.get(), c), n, rate).lufs);
        }
        EXPECT_NEAR(loudest[1], loudest[0], 0.1) << channels << " ch";
    }
}

// A drum hit of 1.05 s: a kick falling from 150 to 45 Hz over a burst of noise, each dying away,
// the noise different in each channel.
std::vector<std::vector<float>> drumHit() {
    const auto n = static_cast<std::size_t>(1.05 * kRate);
    std::vector<std::vector<float>> channels;
    for (const std::uint32_t seed : {51u, 52u}) {
        const auto noise = test::whiteNoise(1.05f, kRate, 0.5f, seed);
        std::vector<float> x(n);
        double phase = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            phase += 2.0 * M_PI * (45.0 + 105.0 * std::exp(-8.0 * t)) / kRate;
            x[i] = static_cast<float>(0.8 * std::sin(phase) * std::exp(-4.0 * t) + noise[i] * std::exp(-18.0 * t));
        }
        channels.push_back(x);
    }
    return channels;
}

TEST_F(GenerationRender, RendersWhosePeaksFallInsideTheFadesReachTheLoudnessTarget) {
    // Cross-synthesis at its highest wet leaves a burst at the very start of its result, far
    // above the rest, this seven-module chain one too, and "spectral" one at the end of a drum
    // hit's render: the fades take each away, but the final gain was capped as if they would be
    // heard, and these renders ended at -24.7, -16.7 and -17.5 LUFS.
    const std::string noisePath = dir_->file("noise.wav"), drumPath = dir_->file("drum.wav");
    ASSERT_TRUE(test::writeAudioFile(
        noisePath, {test::whiteNoise(20.0f, kRate, 0.5f, 41), test::whiteNoise(20.0f, kRate, 0.5f, 42)}, kRate, 24));
    ASSERT_TRUE(test::writeAudioFile(drumPath, drumHit(), kRate, 24));
    const auto expectOnTarget = [](NimbralEngine* engine, const std::string& what) {
        const auto n = static_cast<int>(engineGetOutputSampleCount(engine));
        const test::OwnLevel l = test::ownLevel(engineGetOutputChannel(engine, 0), n, kRate);
        const test::OwnLevel r = test::ownLevel(engineGetOutputChannel(engine, 1), n, kRate);
        EXPECT_NEAR(std::max(l.lufs, r.lufs), -16.0, 0.5) << what;
        EXPECT_LE(std::max(l.truePeakDb, r.truePeakDb), -1.0) << what;
    };
    auto noise = load(noisePath);
    const char* pair[] = {"paulstretch", "spectral_crosssynth"};
    const char* seven[] = {"paulstretch", "breathing", "tape_saturation", "formant", "pitch", "polyrhythm_tremolo",
                           "spectral_crosssynth"};
    const char* oModules[] = {"spectral_crosssynth"};
    const char* oParams[] = {"wet"};
    const float oValues[] = {0.9f};
    const struct { const char* const* modules; int count; int overrides; PackedSeed code; } chains[] = {
        {pair, 2, 1, PackedSeed{7} << 24},
        {seven, 7, 0, PackedSeed{13035899904ull}},
    };
    for (const auto& c : chains) {
        const std::string what = std::to_string(c.count) + " modules";
        ASSERT_EQ(engineGenerateCustom(noise.get(), c.modules, c.count, oModules, oParams, oValues, c.overrides, 50, 0,
                                       1.0f, c.code, nullptr, nullptr),
                  0)
            << what;
        expectOnTarget(noise.get(), what);
    }
    auto drum = load(drumPath);
    ASSERT_EQ(engineGenerateAmbient(drum.get(), "spectral", nullptr, 50, 0, 50, 1.0f, packSeed(50, 0, 50, 12), nullptr,
                                    nullptr),
              0);
    expectOnTarget(drum.get(), "spectral from a drum hit");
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
    // A source with nothing in it is not raised to the peak target as a quiet one is: refused too.
    const std::string zeros = dir_->file("zeros.wav");
    ASSERT_TRUE(test::writeAudioFile(zeros, {test::silence(2.0f, 8000), test::silence(2.0f, 8000)}, 8000, 24));
    auto engine = load(zeros);
    EXPECT_EQ(render(engine.get(), {"lumineux"}, 0.1f), kEngineResultSilent);
    EXPECT_EQ(engineGetOutputSampleCount(engine.get()), 0);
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
