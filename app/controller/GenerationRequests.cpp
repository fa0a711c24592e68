// Generation requests on the UI thread: the refusals, the snapshot a worker renders from, the memory
// check and the switch into the generating state.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/controller/AppController.h"
#include "app/controller/MemoryLog.h"
#include "app/controller/ResultFiles.h"
#include "app/controller/SeedsAndCodes.h"
#include "app/controller/ShownValues.h"
#include "core/ThreadSignalStack.h"
#include "generation/StyleCatalog.h"
#include "model/ChainModel.h"

namespace nimbral {

std::uint64_t parseSeed64(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t value = 0;
  bool anyDigit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
    anyDigit = true;
  }
  if (!anyDigit) return 0;
  return negative ? 0 - value : value;
}

namespace {

// The staging part of a request: the region exists exactly while the selection is active.
SourceRequest sourceRequestOf(const std::string& path, float duration, const std::optional<SampleRegion>& selection,
                              bool selectionEnabled, double lowHz, double highHz) {
  SourceRequest source;
  source.inputPath = path;
  source.inputDurationSeconds = static_cast<double>(duration);
  if (selectionEnabled && selection) source.region = selection;
  source.filter = SourceFilter{lowHz, highHz};
  return source;
}

const QString kSilentSelection =
    QStringLiteral("The selected portion is silent. Move the trim handles to a part of the sample with audio.");

}  // namespace

void AppController::requestAmbientGeneration() {
  if (generating.load() || root->inputLoading() || inputPath.empty() || selfTestRunning.load()) return;
  if (appliedChainPreset.active) {
    // The preset's chain becomes the Custom chain as an undoable step, so the user's own chain is one
    // undo away; the render takes the duration shown on this page.
    pushUndo(0);
    replaceChain(appliedChainPreset.entries);
    chainHash = computeChainHash(customChain);
    commitChain();
    chainPresetDurationOverride = shownMinutes(root->targetDuration());
    requestCustomGeneration();
    chainPresetDurationOverride.reset();
    return;
  }
  AmbientRequest request;
  const auto& styles = styleCatalog();
  request.styleId = styleIndex >= 0 && styleIndex < static_cast<int>(styles.size())
                        ? styles[static_cast<std::size_t>(styleIndex)].id
                        : std::string("lumineux");
  const auto& presets = moodPresetCatalog();
  if (presetIndex >= 0 && presetIndex < static_cast<int>(presets.size()))
    request.presetId = presets[static_cast<std::size_t>(presetIndex)].id;
  // The numbers the rows show, so the render, its packed seed and a preset saved now agree.
  request.chaos = shownWhole(root->chaos());
  request.brightness = shownWhole(root->brightness());
  request.stretchIntensity = shownWhole(root->stretchIntensity());
  request.durationMinutes = shownMinutes(root->targetDuration());
  request.source = sourceRequestOf(inputPath, inputDuration, selection, selectionEnabled, filterLowHz, filterHighHz);
  if (request.source.region && isSelectionSilent(inputPeaks, inputDuration, *request.source.region)) {
    root->setStatusMessage(kSilentSelection);
    return;
  }
  sourcePrepCancel.store(0);
  request.seed = parseSeed64(toStd(root->seedText()));
  if (!memoryAllows(request.durationMinutes)) return;
  // Emptied only now: a refused request keeps the seed the user typed. The completion writes back the
  // seed that was rendered.
  root->setSeedText(QString());
  startGeneration([this, request = std::move(request), token = WeakAliveToken(aliveToken)]() mutable {
    runAmbientGeneration(std::move(request), token);
  });
}

void AppController::requestCustomGeneration() {
  if (generating.load() || root->inputLoading() || inputPath.empty() || customChain.empty() ||
      selfTestRunning.load())
    return;
  const bool hasSource = std::any_of(customChain.begin(), customChain.end(),
                                     [](const ChainEntry& entry) { return isSourceModule(entry.moduleId); });
  if (!hasSource) {
    root->setStatusMessage(QStringLiteral("Add a source module (Dreamtime or Spectral Freeze) to generate."));
    return;
  }
  CustomRequest request;
  for (const ChainEntry& entry : customChain) {
    if (entry.bypassed) continue;
    request.moduleIds.push_back(entry.moduleId);
    for (const auto& [key, value] : entry.params) request.overrides.push_back({entry.moduleId, key, value});
  }
  request.chain = customChain;
  request.chaos = shownWhole(root->chaos());
  request.brightness = shownWhole(root->brightness());
  request.durationMinutes = chainPresetDurationOverride.value_or(shownMinutes(root->customDuration()));
  request.source = sourceRequestOf(inputPath, inputDuration, selection, selectionEnabled, filterLowHz, filterHighHz);
  if (request.source.region && isSelectionSilent(inputPeaks, inputDuration, *request.source.region)) {
    root->setStatusMessage(kSilentSelection);
    return;
  }
  sourcePrepCancel.store(0);
  if (chainPresetSeedOverride) {
    request.seed = *chainPresetSeedOverride;
  } else if (replaySeed != 0) {
    request.seed = replaySeed;
    replaySeed = 0;
    std::fprintf(stderr, "[Nimbral:Seed] Qor gen using replay composite seed=%llu\n",
                 static_cast<unsigned long long>(request.seed));
  } else {
    request.seed = parseSeed64(toStd(root->chainSeedText()));
  }
  if (!memoryAllows(request.durationMinutes)) return;
  startGeneration([this, request = std::move(request), token = WeakAliveToken(aliveToken)]() mutable {
    runQorGeneration(std::move(request), token);
  });
}

bool AppController::memoryAllows(float durationMinutes) {
  const int rate = engineGetSampleRate(engine);
  const int channels = engineGetSourceChannelCount(engine);
  const std::int64_t needed = engineEstimateMemoryMb(durationMinutes, rate, channels);
  const std::int64_t available = engineGetAvailableMemoryMb();
  std::int64_t physical = static_cast<std::int64_t>(readMemoryFigures().availableMb);
  if (physical <= 0) physical = available;
  engineSetLowMemoryMode(engine, channels > 1 && physical > 0 && needed > physical * 65 / 100);
  if (needed <= available) return true;
  root->setStatusMessage(QStringLiteral("Not enough memory (%1 MB needed, %2 MB available). Try a shorter duration.")
                             .arg(needed)
                             .arg(available));
  return false;
}

void AppController::startGeneration(std::function<void()> worker) {
  // The render replaces the output a deferred release was waiting to free.
  outputReleasePending = false;
  stopOutputLayerForRender();
  generating.exchange(true);
  root->setGenerating(true);
  root->setGenerationProgress(0.0f);
  root->setGenerationStage(QStringLiteral("Starting..."));
  root->setStatusMessage(QString());
  startProgressTimer();
  if (generationThread.joinable()) generationThread.join();
  // A cancel left over from an earlier render must not stop this one.
  engineResetCancel(engine);
  // The newest result may still be streaming from the engine's output into its file (a long one on a
  // slow disk for many seconds): the render waits for that on its own thread, the window does not.
  generationThread = threadWithSignalStack([save = currentSave, worker = std::move(worker)] {
    if (save) save->waitUntilDone();
    worker();
  });
}

void AppController::cancelGeneration() {
  if (!generating.load() || !engine) return;
  sourcePrepCancel.store(1);
  engineRequestCancel(engine);
}

}  // namespace nimbral
