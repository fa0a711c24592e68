// Long modules poll cancel as they work: a request seen at any poll ends the call right
// there, before another block is processed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/ModuleBase.h"
#include "modules/ModuleRegistry.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

// Reverse, fade and normalize are a single copy of the channel each; the chain runner's
// checks around every step cover them. Every other module walks the channel in blocks,
// frames or samples and polls between them.
std::vector<std::string> pollingModules() {
    std::vector<std::string> ids;
    for (const std::string& id : listModuleIds())
        if (id != "reverse" && id != "fade" && id != "normalize") ids.push_back(id);
    return ids;
}

struct PollRun {
    int polls = 0;
    bool cancelled = false;
};

// Runs the module with a cancel check that answers yes from its stopAt-th poll on (never for 0).
PollRun runPolling(const std::string& id, const std::vector<float>& input, int rate, int stopAt) {
    PollRun run;
    const auto module = createModule(id);
    ModuleContext context;
    context.cancel = CancelCheck([&run, stopAt] { return ++run.polls >= stopAt && stopAt > 0; });
    std::mt19937 rng(7);
    try {
        SampleBuffer out = module->process(input.data(), static_cast<int>(input.size()), rate, context, rng, {});
        freeSampleBuffer(out);
    } catch (const StepCancelled&) {
        run.cancelled = true;
    }
    return run;
}

TEST(ModuleCancel, ARequestSeenAtAnyPollEndsTheCallThere) {
    const int rate = 44100;
    std::vector<float> input = test::sine(220.0f, 3.0f, rate, 0.4f);
    const std::vector<float> noise = test::whiteNoise(3.0f, rate, 0.1f, 3);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] += noise[i];
    const auto stretchesOfInput = static_cast<int>(input.size() / CancelCheck::kPollInterval);

    for (const std::string& id : pollingModules()) {
        const PollRun full = runPolling(id, input, rate, 0);
        EXPECT_FALSE(full.cancelled) << id;
        EXPECT_GE(full.polls, stretchesOfInput) << id << ": at least one poll per stretch of the input";
        for (const int stopAt : {1, (full.polls + 1) / 2, full.polls}) {
            const PollRun stopped = runPolling(id, input, rate, stopAt);
            EXPECT_TRUE(stopped.cancelled) << id << " asked at poll " << stopAt;
            EXPECT_EQ(stopped.polls, stopAt) << id << ": no poll after the one that saw the request";
        }
    }
}

}  // namespace
}  // namespace nimbral
