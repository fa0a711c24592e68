// The module self-test: every registered module once over a synthetic signal, judged by a rule per module.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ModuleBase.h"
#include "engine/RenderEngine.h"

namespace nimbral {

using ModuleMaker = std::function<std::unique_ptr<ModuleBase>(const std::string& id)>;

// The fixed context of one module's test run: default settings plus the
// parameters the test pins for that module.
ModuleContext selfTestContext(const std::string& id);

struct SelfTestVerdict {
    bool passed = false;
    std::string detail;
};

// The verdict on one module's (non-empty) output for the test input.
SelfTestVerdict judgeModuleOutput(const std::string& id, const float* input, int inputCount, const float* output,
                                  int outputCount, int sampleRate);

// Runs ids in order through make, logging "[Nimbral:Test]" lines to log.
// Returns 0 when all passed, else -(failures + errors). A module that cannot be
// made or that throws counts as an error.
int runModuleSelfTest(const std::vector<std::string>& ids, const ModuleMaker& make, int sampleRate,
                      ProgressCallback callback, void* user, std::FILE* log = stderr);

// The registry's modules at the loaded source's sample rate; -1 without a source.
int runDeepModuleTest(RenderEngine& engine, ProgressCallback callback, void* user, std::FILE* log = stderr);

}  // namespace nimbral
