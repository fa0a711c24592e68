// The module self-test: its signal and measures, its counting of passes, failures and errors, and a full run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ModuleSelfTest.h"
#include "engine/ModuleSelfTestMeasures.h"
#include "engine/RenderEngineState.h"
#include "modules/ModuleRegistry.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

// Collects what the self-test writes, as the log text.
class LogCapture {
public:
    LogCapture() : file_(open_memstream(&buffer_, &size_)) {}
    // Closing must come before freeing, because fclose still flushes into the memory stream's
    // buffer; the buffer itself belongs to the caller and has to be released with free.
    ~LogCapture() {
        if (file_) std::fclose(file_);
        std::free(buffer_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        // A memory stream's pointer and size are only valid after a flush or close, and later
        // writes may move the buffer, so each call flushes before it copies.
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    // Must stay declared after the buffer and the size. Members are initialised in declaration
    // order, so with the file first, the null and zero defaults would overwrite what
    // open_memstream had stored.
    std::FILE* file_;
};

// A module that returns whatever the test asks of it.
class ScriptedModule final : public ModuleBase {
public:
    enum class Behaviour { OneQuietSample, Empty, Throws, Copy };
    explicit ScriptedModule(Behaviour b) : behaviour_(b) {}
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext&, std::mt19937&,
                         ModuleProgress) override {
        SampleBuffer out;
        switch (behaviour_) {
            case Behaviour::OneQuietSample: {
                // One sample at 0.0005 is not an empty output, yet it is quiet enough to be judged
                // as silence, which keeps the two failure messages apart.
                const float value = 0.0005f;
                out = makeSampleBuffer(&value, 1);
                break;
            }
            case Behaviour::Empty:
                break;
            case Behaviour::Throws:
                // The text comes back in the log after "exception: ", which shows that the runner
                // catches the error and carries on with the next module.
                throw std::runtime_error("broken on purpose");
            case Behaviour::Copy:
                out = makeSampleBuffer(input, count);
                break;
        }
        out.sampleRate = sampleRate;
        return out;
    }
    const char* id() const override { return "scripted"; }
    const char* description() const override { return "scripted"; }

private:
    Behaviour behaviour_;
};

// Takes the place of the real module factory. The id picks the behaviour, and an id not listed
// here, such as "missing", gives null, which the runner logs as a registry failure and counts as
// an error.
std::unique_ptr<ModuleBase> makeScripted(const std::string& id) {
    using B = ScriptedModule::Behaviour;
    if (id == "quiet") return std::make_unique<ScriptedModule>(B::OneQuietSample);
    if (id == "empty") return std::make_unique<ScriptedModule>(B::Empty);
    if (id == "throws") return std::make_unique<ScriptedModule>(B::Throws);
    if (id == "delay") return std::make_unique<ScriptedModule>(B::Copy);  // no tail added
    if (id == "any_other") return std::make_unique<ScriptedModule>(B::Copy);
    return nullptr;
}

struct ProgressLog {
    std::vector<std::pair<float, std::string>> calls;
    // The user pointer must be a ProgressLog. The text is copied into a string, so it can be
    // compared after the caller's own buffer is gone.
    static void record(float p, const char* text, void* user) {
        static_cast<ProgressLog*>(user)->calls.emplace_back(p, text);
    }
};

TEST(ModuleSelfTest, SignalIsFixedFadedAndScaled) {
    const auto a = buildSelfTestSignal(48000);
    const auto b = buildSelfTestSignal(48000);
    // Five seconds at 48000 samples per second.
    ASSERT_EQ(a.size(), 240000u);
    EXPECT_EQ(a, b);
    EXPECT_FLOAT_EQ(test::peakOf(a), 0.85f);
    EXPECT_EQ(a[0], 0.0f);  // the fade-in starts from silence
    // The fade lasts 4800 samples: the level inside it is well below the level after it.
    const std::vector<float> inFade(a.begin(), a.begin() + 1200);
    // This window starts where the fade ends, while the other covers just the first quarter of the
    // fade.
    const std::vector<float> steady(a.begin() + 4800, a.begin() + 9600);
    EXPECT_LT(test::rmsOf(inFade), 0.3 * test::rmsOf(steady));
}

TEST(ModuleSelfTest, Measures) {
    const auto low = test::sine(200.0f, 0.5f, 44100);
    const auto high = test::sine(5000.0f, 0.5f, 44100);
    EXPECT_GT(measureSpectralBalance(low.data(), static_cast<int>(low.size()), 44100).low, 0.95f);
    EXPECT_GT(measureSpectralBalance(high.data(), static_cast<int>(high.size()), 44100).high, 0.95f);
    // With no samples there is no energy to divide by, so the shares must come out as zero and not
    // as NaN.
    const SpectralBalance none = measureSpectralBalance(low.data(), 0, 44100);
    EXPECT_EQ(none.low + none.mid + none.high, 0.0f);

    std::vector<float> negated(low), reversed(low.rbegin(), low.rend());
    for (float& v : negated) v = -v;
    const int n = static_cast<int>(low.size());
    EXPECT_NEAR(correlateSignals(low.data(), low.data(), n), 1.0f, 1e-6f);
    EXPECT_NEAR(correlateSignals(low.data(), negated.data(), n), -1.0f, 1e-6f);
    EXPECT_NEAR(correlateReversed(low.data(), reversed.data(), n), 1.0f, 1e-6f);
    const auto silent = test::silence(0.1f, 44100);
    // The silent signal is the shorter one, 4410 samples against 22050, so its size sets the
    // count. Its zero energy must give 0, not a division by zero.
    EXPECT_EQ(correlateSignals(low.data(), silent.data(), static_cast<int>(silent.size())), 0.0f);

    // Steady level: no variance; one loud block among quiet ones: clearly some; a single block: 0.
    const auto steady = test::sine(440.0f, 1.0f, 8000);
    // 440 Hz at 8000 samples per second fits exactly 44 cycles into each 800-sample block, so all
    // ten blocks have the same level. A block length that cuts cycles would add variance of its
    // own.
    EXPECT_NEAR(blockRmsVariance(steady.data(), 8000, 800), 0.0f, 1e-4f);
    std::vector<float> bursty(steady);
    // Leaves the first block at full level and drops the other nine to a tenth.
    for (int i = 800; i < 8000; ++i) bursty[static_cast<std::size_t>(i)] *= 0.1f;
    EXPECT_GT(blockRmsVariance(bursty.data(), 8000, 800), 0.5f);
    // Only one full block of 800 fits into 1000 samples, and one level has nothing to vary
    // against.
    EXPECT_EQ(blockRmsVariance(steady.data(), 1000, 800), 0.0f);
}

TEST(ModuleSelfTest, CountsFailuresAndErrorsAndReportsProgress) {
    LogCapture log;
    ProgressLog progress;
    // One id for each outcome: a pass, silence, empty output, an exception, a null module and a
    // broken length rule. The order matters, since the progress checks below index into this list.
    const std::vector<std::string> ids = {"any_other", "quiet", "empty", "throws", "missing", "delay"};
    const int result = runModuleSelfTest(ids, makeScripted, 8000, &ProgressLog::record, &progress, log.file());
    // The result is the negated sum of failures and errors: 3 + 2 gives -5.
    EXPECT_EQ(result, -5);
    const std::string text = log.text();
    // The id column in these lines is padded to a fixed width, so a change to the log layout has
    // to be repeated in the expected strings.
    EXPECT_NE(text.find("[Nimbral:Test] DEEP MODULE TEST \xE2\x80\x94 6 modules\n"), std::string::npos);
    EXPECT_NE(text.find("[Nimbral:Test] Synthetic input: 40000 samples (5.00s) sr=8000\n"), std::string::npos);
    // A plain copy correlates perfectly with the input and keeps the 0.85 peak that the test
    // signal is scaled to.
    EXPECT_NE(text.find("[Nimbral:Test] any_other               PASS   corr=1.0000 peak=0.8500\n"), std::string::npos);
    EXPECT_NE(text.find("[Nimbral:Test] quiet                   FAIL   SILENCE\n"), std::string::npos);
    EXPECT_NE(text.find("[Nimbral:Test] empty                   FAIL   empty output\n"), std::string::npos);
    EXPECT_NE(text.find("[Nimbral:Test] throws                  ERROR  exception: broken on purpose\n"),
              std::string::npos);
    EXPECT_NE(text.find("[Nimbral:Test] missing                 ERROR  registry failure\n"), std::string::npos);
    EXPECT_NE(text.find("[Nimbral:Test] delay                   FAIL   len: 40000->40000 (tail added=NO)\n"),
              std::string::npos);
    EXPECT_NE(text.find("[Nimbral:Test] RESULTS: 1 PASS, 3 FAIL, 2 ERROR (total 6)\n"), std::string::npos);

    // One report before each of the six modules and one at the end.
    ASSERT_EQ(progress.calls.size(), 7u);
    for (std::size_t k = 0; k < 6; ++k) {
        // The fraction counts modules already finished, so the first report is 0 and the last
        // module starts at 5/6. Modules that throw or can't be created take their share as well.
        EXPECT_FLOAT_EQ(progress.calls[k].first, static_cast<float>(k) / 6.0f);
        EXPECT_EQ(progress.calls[k].second, "Testing: " + ids[k]);
    }
    EXPECT_EQ(progress.calls.back(), (std::pair<float, std::string>{1.0f, "Test complete"}));
}

TEST(ModuleSelfTest, PinnedSettings) {
    const ModuleContext paulstretch = selfTestContext("paulstretch");
    EXPECT_EQ(paulstretch.stretchFactor, 2.0f);
    // The factor is held both as a field and as a parameter, and the two have to agree.
    EXPECT_EQ(paulstretch.params.at("stretch_factor"), 2.0f);
    // The whole input is stretched, so the length rule can hold.
    EXPECT_TRUE(paulstretch.correctionMode);
    // Compares the whole map, so an extra pinned parameter would fail here too.
    EXPECT_EQ(selfTestContext("stretch").params, (ParamMap{{"factor", 1.5f}}));
    const ModuleContext pitch = selfTestContext("pitch");
    // A module without pinned settings gets an empty map and the general context values checked
    // below.
    EXPECT_TRUE(pitch.params.empty());
    EXPECT_FALSE(pitch.correctionMode);
    EXPECT_EQ(pitch.stretchFactor, 20.0f);
    EXPECT_EQ(pitch.chaos, 50);
}

TEST(ModuleSelfTest, TwoRunsWriteTheSameLog) {
    const std::vector<std::string> ids = {"pitch", "chord_layer", "pitch_drift", "stretch"};
    LogCapture first, second;
    // Streaming the log shows which module failed when the result isn't 0.
    EXPECT_EQ(runModuleSelfTest(ids, createModule, 8000, nullptr, nullptr, first.file()), 0) << first.text();
    runModuleSelfTest(ids, createModule, 8000, nullptr, nullptr, second.file());
    // Equal text means that the printed measures repeat as well as the verdicts, so nothing random
    // or left over from the first run may reach the second.
    EXPECT_EQ(first.text(), second.text());
}

TEST(ModuleSelfTest, JudgementRules) {
    const auto input = buildSelfTestSignal(8000);
    const int n = static_cast<int>(input.size());
    std::vector<float> half(input);
    for (float& v : half) v *= 0.5f;
    const std::vector<float> reversed(input.rbegin(), input.rend());
    const std::vector<float> longer = [&] {
        std::vector<float> x(input);
        // Grows 40000 samples to 60000. The tail is filled with 0.01 so that the added part is not
        // plain silence.
        x.resize(input.size() * 3 / 2, 0.01f);
        return x;
    }();
    struct Case {
        const char* id;
        const std::vector<float>* output;
        bool passes;
    };
    // The same output can pass one module and fail another, which shows that the id selects the
    // rule. Halved input is fine for fade, compressor and pitch but not for normalize, and
    // unchanged input passes only for chord_layer.
    const Case cases[] = {
        {"reverse", &reversed, true},  {"reverse", &input, false},   {"fade", &half, true},
        {"fade", &input, false},       {"stretch", &longer, true},   {"stretch", &input, false},
        {"delay", &longer, true},      {"normalize", &half, false},  {"compressor", &half, true},
        {"chorus", &input, false},     {"pitch", &half, true},       {"chord_layer", &input, true},
    };
    for (const Case& c : cases) {
        const auto verdict = judgeModuleOutput(c.id, input.data(), n, c.output->data(),
                                               static_cast<int>(c.output->size()), 8000);
        EXPECT_EQ(verdict.passed, c.passes) << c.id << ": " << verdict.detail;
    }
}

TEST(ModuleSelfTest, WithoutASourceReturnsMinusOneAndLogsNothing) {
    RenderEngine engine;
    LogCapture log;
    // An engine with no source must be turned away before the header is written, hence the check
    // for an empty log.
    EXPECT_EQ(runDeepModuleTest(engine, nullptr, nullptr, log.file()), -1);
    EXPECT_TRUE(log.text().empty());
    EXPECT_EQ(engineRunModuleSelfTest(&engine, nullptr, nullptr), -1);
    // The outer entry point also accepts a null engine and answers with the same code.
    EXPECT_EQ(engineRunModuleSelfTest(nullptr, nullptr, nullptr), -1);
}

TEST(ModuleSelfTest, EveryRegisteredModulePasses) {
    // The test signal follows the loaded source's rate, so run it at a common low rate too.
    for (int rate : {44100, 22050}) {
        test::TempDir dir;
        const std::string path = dir.file("source.wav");
        // Writes a mono file and loads it through the normal path, so the engine takes its rate
        // from the file.
        ASSERT_TRUE(test::writeAudioFile(path, {test::sine(220.0f, 0.5f, rate)}, rate));
        RenderEngine engine;
        ASSERT_EQ(engineLoadSource(&engine, path.c_str()), 0);
        LogCapture log;
        const int result = runDeepModuleTest(engine, nullptr, nullptr, log.file());
        const std::string text = log.text();
        EXPECT_EQ(result, 0) << rate << " Hz\n" << text;
        // The total is part of the expected text, so adding or removing a registered module means
        // changing 38 here.
        EXPECT_NE(text.find("[Nimbral:Test] RESULTS: 38 PASS, 0 FAIL, 0 ERROR (total 38)\n"), std::string::npos)
            << rate << " Hz\n" << text;
    }
}

}  // namespace
}  // namespace nimbral
