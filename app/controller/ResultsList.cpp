// The results list: removing a card with undo and redo, clearing the library and restoring a card's
// recipe as the Custom chain.
#include "app/controller/ResultsList.h"

#include <algorithm>
#include <filesystem>

#include "app/controller/AppController.h"
#include "generation/CustomChainGenerators.h"
#include "model/ChainModel.h"

namespace nimbral {

// Edits the results list and keeps three sequences aligned by index: the row model, resultPaths
// and resultRecords. After cards move, the saving marks and the loading index are worked out again
// from paths. Removing a card stores it as a RemovedResultEntry in the undo history, from which
// reinsertResult and reapplyResultRemoval restore or repeat the change. Clearing the library
// deletes the files as well, but those still being saved or exported wait in releasedResultFiles.
// A recipe is turned back into the Custom chain, along with the recorded seed, region and filter.
void AppController::refreshRowMarks() {
  for (int i = 0; i < static_cast<int>(resultPaths.size()); ++i)
    markRowSaving(i, exportingPaths.count(resultPaths[static_cast<std::size_t>(i)]) != 0);
  if (!pendingLayerPath.empty()) {
    const auto found = std::find(resultPaths.begin(), resultPaths.end(), pendingLayerPath);
    root->setLoadingResultIndex(found == resultPaths.end() ? -1 : static_cast<int>(found - resultPaths.begin()));
  }
}

// Takes the card out of the list but leaves its file on disk, so undo can bring back a playable
// card.
void AppController::removeResult(int index) {
  auto model = root->results();
  if (index < 0 || index >= model->size()) return;
  auto removed = std::make_shared<RemovedResultEntry>();
  removed->index = index;
  removed->row = *model->rowAt(index);
  // The stored row is reset to idle, so a restored card does not claim to be playing.
  removed->row.playing = false;
  removed->row.positionText = QStringLiteral("0:00");
  removed->row.progress = -1.0f;
  const auto i = static_cast<std::size_t>(index);
  // Paths and records may be shorter than the row model, hence a bounds check for each.
  if (i < resultRecords.size()) removed->record = resultRecords[i];
  if (i < resultPaths.size()) removed->path = resultPaths[i];
  UndoEntry entry;
  entry.id = undo.nextId();
  entry.removedResult = removed;
  // The id lets undoRemoveResultNotice find this very step later, even below newer ones.
  removedNoticeId = entry.id;
  removedNoticeActive = true;
  undo.pushStep(std::move(entry));
  // Must run while the path is still in resultPaths, since the layer's row is found through it.
  removeLayerOfPath(removed->path);
  // The output can still be loaded without having a layer, in which case the call above did not
  // release it.
  if (primaryLayerActive && removed->path == currentOutputPath) releasePrimaryLayer();
  model->remove(index);
  if (i < resultPaths.size()) resultPaths.erase(resultPaths.begin() + index);
  if (i < resultRecords.size()) resultRecords.erase(resultRecords.begin() + index);
  refreshRowMarks();
  root->setLibraryEntryCount(model->size());
  root->setResultCount(model->size());
  root->setResultRemovedNotice(true);
  removedNoticeTimer.stop();
  // Drops the connection of an earlier removal, so one timeout does not run several handlers.
  QObject::disconnect(&removedNoticeTimer, nullptr, nullptr, nullptr);
  QObject::connect(&removedNoticeTimer, &QTimer::timeout, [this] {
    root->setResultRemovedNotice(false);
    removedNoticeActive = false;
  });
  startTimer(removedNoticeTimer, 4000, true);
}

void AppController::undoRemoveResultNotice() {
  removedNoticeTimer.stop();
  root->setResultRemovedNotice(false);
  // Once the notice has expired or been used, a late call changes nothing in the history.
  if (!removedNoticeActive) return;
  removedNoticeActive = false;
  // The notice's removal may sit anywhere in the history; take exactly that step out.
  std::vector<UndoEntry> taken;
  std::optional<UndoEntry> found;
  while (std::optional<UndoEntry> step = undo.takeUndo()) {
    if (!step->isChainSnapshot() && step->id == removedNoticeId) {
      found = std::move(step);
      break;
    }
    taken.push_back(std::move(*step));
  }
  // Steps were taken newest first, so they go back in reverse. With A, B, C and A wanted, C and B
  // are taken, then B and C are pushed again in their old order.
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) undo.pushUndoFromRedo(std::move(*it));
  if (!found) return;
  reinsertResult(*found->removedResult);
  undo.pushRedo(std::move(*found));
}

void AppController::reinsertResult(const RemovedResultEntry& entry) {
  auto model = root->results();
  // The list may have shrunk since the removal: an entry from index 5 goes to the end of a list of
  // three.
  const int i = std::min(entry.index, model->size());
  model->insert(i, entry.row);
  resultPaths.insert(resultPaths.begin() + std::min<std::ptrdiff_t>(i, static_cast<std::ptrdiff_t>(resultPaths.size())),
                     entry.path);
  if (entry.record) {
    const auto at = std::min<std::ptrdiff_t>(i, static_cast<std::ptrdiff_t>(resultRecords.size()));
    resultRecords.insert(resultRecords.begin() + at, *entry.record);
  }
  refreshRowMarks();
  refreshCardTransport();
  root->setLibraryEntryCount(model->size());
  root->setResultCount(model->size());
}

// Repeats a removal from its stored index and does nothing when that index is outside the list.
// Playback stops first, while the path can still be matched to its row.
void AppController::reapplyResultRemoval(const RemovedResultEntry& entry) {
  auto model = root->results();
  if (entry.index < 0 || entry.index >= model->size()) return;
  removeLayerOfPath(entry.path);
  const auto i = static_cast<std::size_t>(entry.index);
  if (primaryLayerActive && !currentOutputPath.empty() && i < resultPaths.size() &&
      resultPaths[i] == currentOutputPath)
    releasePrimaryLayer();
  model->remove(entry.index);
  if (i < resultPaths.size()) resultPaths.erase(resultPaths.begin() + entry.index);
  if (i < resultRecords.size()) resultRecords.erase(resultRecords.begin() + entry.index);
  refreshRowMarks();
  root->setLibraryEntryCount(model->size());
  root->setResultCount(model->size());
}

void AppController::clearLibrary() {
  // A running generation blocks clearing, since the steps below release the engine's output.
  if (generating.load()) return;
  // Playback ends before the files are deleted, so no layer is left on a file that is going away.
  stopAllLayers();
  releasePrimaryLayer();
  // A running save or export goes on with its file, which is deleted when it reports: the window never
  // waits for the disk here, and an export the user asked for still completes.
  for (const std::string& path : resultPaths) {
    if (resultFileInUse(path)) {
      releasedResultFiles.push_back(path);
      continue;
    }
    std::error_code ignored;
    // The error is ignored so that a file already gone does not stop the rest from being cleared.
    std::filesystem::remove(path, ignored);
  }
  resultPaths.clear();
  resultRecords.clear();
  auto model = root->results();
  while (model->size() > 0) model->remove(0);
  refreshRowMarks();
  root->setLibraryEntryCount(0);
  root->setResultCount(0);
}

bool AppController::resultFileInUse(const std::string& path) const {
  // Only an unfinished save counts; currentSave keeps its record after the save has ended.
  if (currentSave && currentSave->path == path && !currentSave->isDone()) return true;
  return exportingPaths.count(path) != 0;
}

void AppController::deleteReleasedResultFiles() {
  std::erase_if(releasedResultFiles, [this](const std::string& path) {
    // Files still in use stay in the list and are tried again at the next call.
    if (resultFileInUse(path)) return false;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return true;
  });
}

namespace {
// The Custom duration a card's recipe brings back: the minutes it was made with, or its output length for
// a card without them, always within the Custom slider's 1 to 30 minutes. A Dreamscape render may be
// shorter than a minute, which the Custom page cannot show or render.
float restoredDuration(const ResultRecord& record) {
  // A record without minutes but with 90 s of output gives 1.5; one with 30 s gives 0.5, which is
  // raised to 1 below.
  const float minutes = record.durationMinutes > 0.0f ? record.durationMinutes : record.outputSeconds / 60.0f;
  // Written as a negation so that a NaN also ends up at 1.
  if (!(minutes > 1.0f)) return 1.0f;
  return std::min(minutes, 30.0f);
}
}  // namespace

void AppController::useResultRecipe(int index) {
  const ui::ResultData* row = root->results()->rowAt(index);
  if (!row) return;
  if (generating.load() || root->inputLoading()) {
    showToast(QStringLiteral("Please wait for the current generation to finish."), 3);
    return;
  }
  const std::string styleId = toStd(row->styleId);
  const std::string code = toStd(row->recipeCode);
  if (code.empty()) return;
  const auto i = static_cast<std::size_t>(index);
  const std::optional<ResultRecord> record =
      i < resultRecords.size() ? std::optional<ResultRecord>(resultRecords[i]) : std::nullopt;
  if (styleId == "custom") {
    // The undo step is taken before mode, duration and chain change, so it holds the state to
    // return to.
    pushUndo(0);
    root->setActiveMode(1);
    if (record) root->setCustomDuration(restoredDuration(*record));
    applyChainCode(code, true);
    if (record) {
      replaySeed = record->seed;
      customSeed = record->seed;
      restoreResultRegion(*record);
      restoreResultFilter(*record);
    }
    return;
  }
  Chain chain;
  // Recorded parameters are preferred, as they give the chain directly. Otherwise it is rebuilt
  // from a seed: the record's, or the one parsed from the recipe code when that is zero. If both
  // are zero, nothing is changed.
  if (record && !record->usedParams.empty()) {
    chain = chainFromParamRecords(record->usedParams);
  } else {
    std::uint64_t value = record ? record->seed : 0;
    if (value == 0) value = parseSeed64(code);
    if (value == 0) return;
    int chaos = 0;
    int brightness = 0;
    int stretch = 0;
    std::uint32_t seed = 0;
    unpackSeed(value, &chaos, &brightness, &stretch, &seed);
    chain = chainFromStyle(chaos, seed, styleId, stretch);
  }
  if (!chain.empty()) {
    pushUndo(0);
    // Fresh ids keep the restored entries distinct from those handed out earlier from the same
    // counter.
    for (ChainEntry& entry : chain) entry.instanceId = nextInstanceId++;
    customChain = std::move(chain);
    refreshChainCards();
    refreshModulePicker();
    if (record) {
      root->setCustomDuration(restoredDuration(*record));
      replaySeed = record->seed;
    }
    root->setActiveMode(1);
    refreshChainSeedText();
    customSeed = replaySeed;
    commitChain();
  }
  if (record) {
    restoreResultRegion(*record);
    restoreResultFilter(*record);
  }
}

void AppController::restoreResultRegion(const ResultRecord& record) {
  // A region is tied to the input it was chosen on, so it returns only when that same file is
  // loaded and nothing is generating.
  if (!record.region || generating.load() || inputPath.empty() || inputPath != record.inputPath) return;
  // Checked against the input's present duration; a region that does not pass leaves the current
  // selection untouched.
  if (!isSelectionValid(*record.region, inputDuration, 0.05)) return;
  const auto [a, b] = selectionToFractions(*record.region, inputDuration);
  selectionStartFraction = static_cast<float>(a);
  selectionEndFraction = static_cast<float>(b);
  selectionEnabled = true;
  root->setSelectionEnabled(true);
  root->setSelectionStart(selectionStartFraction);
  root->setSelectionEnd(selectionEndFraction);
  applySelection(record.region);
  showToast(QStringLiteral("Restored trimmed region ") + toQ(formatTimeRange(*record.region)), 0);
}

void AppController::restoreResultFilter(const ResultRecord& record) {
  // A cut of zero or less means that side is off. One active cut is enough to restore the filter;
  // with neither, the current filter stays as it is.
  if ((record.filter.lowCutHz <= 0.0 && record.filter.highCutHz <= 0.0) || generating.load() || inputPath.empty())
    return;
  const auto [low, high] = frequencyToSlider(record.filter);
  filterEnabled = true;
  filterLowHandle = static_cast<float>(low);
  filterHighHandle = static_cast<float>(high);
  // The exact recorded frequencies are kept beside the slider positions, so the player is not
  // given values converted back from the handles.
  filterLowHz = record.filter.lowCutHz;
  filterHighHz = record.filter.highCutHz;
  root->setFilterEnabled(true);
  root->setFilterLow(filterLowHandle);
  root->setFilterHigh(filterHighHandle);
  refreshFilterLabel();
  inputPlayer.setFilters(filterLowHz, filterHighHz);
}

}  // namespace nimbral
