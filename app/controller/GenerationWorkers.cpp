// The generation workers: stage the source, render with progress, collect the engine's report and post
// the outcome to the UI thread. They never touch UI state.
#include <chrono>
#include <cstdio>
#include <random>

#include "app/controller/AppController.h"
#include "app/controller/MemoryLog.h"
#include "app/controller/ResultFiles.h"

namespace nimbral {

namespace {
// The memory log's clock: seconds since the generation started (the start time is written before the
// worker thread is made).
double secondsSince(std::int64_t startMs) {
  // The steady clock does not follow changes to the system time, so startMs has to be milliseconds
  // of this same clock. A start of 5000 read at 17300 gives 12300 ms, returned as 12.3.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  return static_cast<double>(now - startMs) / 1000.0;
}

// Copies the engine's captured parameters into the completion and logs them to standard error. The
// seed, style and preset serve only the log line; nothing here filters by them.
std::vector<UsedParam> readUsedParams(NimbralEngine* engine, std::uint64_t seed, const std::string& styleId,
                                      const std::string& presetId) {
  std::vector<UsedParam> used;
  const auto count = static_cast<int>(engineGetUsedParamCount(engine));
  std::fprintf(stderr, "[Nimbral:Resolved] Dreamscape captured %d params (seed=%llu style=%s preset=%s)\n", count,
               static_cast<unsigned long long>(seed), styleId.c_str(), presetId.c_str());
  for (int i = 0; i < count; ++i) {
    // Fresh zeroed buffers on each pass, so no text from the entry before can show through. The
    // engine is told the size of 64 for both.
    char module[64] = {};
    char param[64] = {};
    float value = 0.0f;
    // An entry the engine does not return with 0 is skipped, so the list can be shorter than the
    // count logged above.
    if (engineGetUsedParam(engine, i, module, 64, param, 64, &value) != 0) continue;
    used.push_back({module, param, value});
    std::fprintf(stderr, "[Nimbral:Resolved]   %s.%s = %.6f\n", module, param, static_cast<double>(value));
  }
  std::fflush(stderr);
  return used;
}
}  // namespace

// Prepares the source before the render. On failure or cancel it posts the failure itself, so a
// caller that gets nullopt must simply return; posting again would end the generation twice.
std::optional<AppliedStaging> AppController::stageForGeneration(const SourceRequest& source,
                                                               const WeakAliveToken& token) {
  bool failed = false;
  const AppliedStaging staging = prepareSource(source, failed, token);
  // The cancel flag counts even when the preparation succeeded: a cancel that came during it stops
  // the run before the engine starts rendering.
  if (failed || sourcePrepCancel.load() != 0) {
    postToUi(token, [this] { deliverGenerationFailed(); });
    return std::nullopt;
  }
  return staging;
}

// Called as soon as the engine's render call returns and before the outcome is posted. The flag is
// set under the progress mutex, so whoever checks it under that lock sees the progress as
// finished.
void AppController::closeEngineProgress(ProgressState& progress) {
  logMemoryStage(secondsSince(generationStartMs), "EngineDone");
  std::lock_guard lock(progress.mutex);
  progress.closed = true;
}

// The request is taken by value because the worker changes it: a drawn seed is written back into
// it, and its strings are moved into the completion at the end.
void AppController::runAmbientGeneration(AmbientRequest request, const WeakAliveToken& token) {
  const std::optional<AppliedStaging> staging = stageForGeneration(request.source, token);
  if (!staging) return;
  // A seed of 0 means "draw one". Writing it back to the request gives the render, the parameter
  // log and the completion the same number.
  if (request.seed == 0) {
    std::random_device device;
    request.seed = packSeed(request.chaos, request.brightness, request.stretchIntensity, device());
  }
  AmbientCompletion completion;
  completion.outputPath = resultOutputPath();
  // This local share keeps the progress state alive for the whole render. The engine gets only the
  // raw pointer, which would dangle if the member were replaced and held the last share.
  const std::shared_ptr<ProgressState> progress = progressState;
  // An empty preset id is passed as null. The call blocks this worker until the render ends,
  // reporting progress through the callback meanwhile.
  completion.result = engineGenerateAmbient(engine, request.styleId.c_str(),
                                            request.presetId.empty() ? nullptr : request.presetId.c_str(),
                                            request.chaos, request.brightness, request.stretchIntensity,
                                            request.durationMinutes, request.seed, onEngineProgress, progress.get());
  closeEngineProgress(*progress);
  // A negative result has no parameters read, but its completion is still posted with the code in
  // it. This must come before the moves below, which take the style and preset ids.
  if (completion.result >= 0)
    completion.usedParams = readUsedParams(engine, request.seed, request.styleId, request.presetId);
  completion.styleId = std::move(request.styleId);
  completion.presetId = std::move(request.presetId);
  completion.chaos = request.chaos;
  completion.brightness = request.brightness;
  completion.stretchIntensity = request.stretchIntensity;
  completion.durationMinutes = request.durationMinutes;
  completion.seed = request.seed;
  completion.staging = *staging;
  completion.inputPath = std::move(request.source.inputPath);
  // The lambda is mutable so that the completion can be moved on to the UI handler; in a const
  // lambda the same line would copy it.
  postToUi(token, [this, completion = std::move(completion)]() mutable {
    completeAmbientGeneration(std::move(completion));
  });
}

// The module chain's counterpart of runAmbientGeneration: the same staging, seed and progress
// steps, but the modules and overrides are handed over as plain C arrays.
void AppController::runQorGeneration(CustomRequest request, const WeakAliveToken& token) {
  const std::optional<AppliedStaging> staging = stageForGeneration(request.source, token);
  if (!staging) return;
  if (request.seed == 0) {
    // Drawn here rather than by the engine, so the result's recipe carries the seed it was rendered with
    // and renders again to the same samples.
    std::random_device device;
    // The third argument is 0 where the ambient run passes its stretch intensity: no stretch goes
    // to the engine on this path either.
    request.seed = packSeed(request.chaos, request.brightness, 0, device());
  }
  CustomCompletion completion;
  completion.outputPath = resultOutputPath();
  // These arrays only borrow the text of the request's strings. The request's modules and
  // overrides must stay untouched until the engine call has returned.
  std::vector<const char*> modules;
  for (const std::string& id : request.moduleIds) modules.push_back(id.c_str());
  // Three parallel arrays: index i in each describes the same override, so they must be filled
  // together and keep equal lengths.
  std::vector<const char*> overrideModules;
  std::vector<const char*> overrideKeys;
  std::vector<float> overrideValues;
  for (const ParamOverride& item : request.overrides) {
    overrideModules.push_back(item.moduleId.c_str());
    overrideKeys.push_back(item.key.c_str());
    overrideValues.push_back(item.value);
  }
  std::fprintf(stderr,
               "[Nimbral:Overrides] Qor generate: seed=%llu chaos=%d brightness=%d dur=%.2f  modules=%zu "
               "overrides=%zu\n",
               static_cast<unsigned long long>(request.seed), request.chaos, request.brightness,
               static_cast<double>(request.durationMinutes), modules.size(), request.overrides.size());
  for (const ParamOverride& item : request.overrides)
    std::fprintf(stderr, "[Nimbral:Overrides]   %s.%s = %.6f\n", item.moduleId.c_str(), item.key.c_str(),
                 static_cast<double>(item.value));
  std::fflush(stderr);
  // Without overrides the engine gets three null pointers and a count of 0, rather than whatever
  // data() returns for an empty vector.
  const bool any = !overrideValues.empty();
  const std::shared_ptr<ProgressState> progress = progressState;
  completion.result = engineGenerateCustom(
      engine, modules.data(), static_cast<int>(modules.size()), any ? overrideModules.data() : nullptr,
      any ? overrideKeys.data() : nullptr, any ? overrideValues.data() : nullptr,
      static_cast<int>(overrideValues.size()), request.chaos, request.brightness, request.durationMinutes,
      request.seed, onEngineProgress, progress.get());
  closeEngineProgress(*progress);
  completion.seed = request.seed;
  completion.durationMinutes = request.durationMinutes;
  completion.staging = *staging;
  completion.inputPath = std::move(request.source.inputPath);
  completion.chain = std::move(request.chain);
  postToUi(token, [this, completion = std::move(completion)]() mutable {
    completeCustomGeneration(std::move(completion));
  });
}

// Shared end of a generation, whatever its outcome. Once the flag is cleared, loadAudioFile and
// runSelfTest stop refusing to start. The return value is true on every call and endGeneration
// ignores it.
bool AppController::endGeneratingState() {
  progressTimer.stop();
  logMemoryStage(secondsSince(generationStartMs), "End");
  generating.exchange(false);
  root->setGenerating(false);
  return true;
}

// Returns whether there is a result to use: 0 and above count as success and leave the status line
// alone. Below zero, a silent result gets its own words, and failure and cancel share one message.
bool AppController::endGeneration(int result) {
  endGeneratingState();
  if (result >= 0) return true;
  root->setStatusMessage(result == kEngineResultSilent
                             ? QStringLiteral("The result is silent: this chain removed the whole sound")
                             : QStringLiteral("Generation failed or was cancelled"));
  return false;
}

// Used when staging ended the run, so there is no engine result; -1 takes the failure branch of
// endGeneration.
void AppController::deliverGenerationFailed() { endGeneration(-1); }

}  // namespace nimbral
