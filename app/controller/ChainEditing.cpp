// Custom chain edits with undo: add, move, remove, bypass, parameters, stereo spread, clear and random.
#include <algorithm>
#include <cmath>
#include <random>

#include "app/controller/AppController.h"
#include "generation/CustomChainGenerators.h"
#include "model/ChainModel.h"
#include "model/ModuleCatalog.h"

namespace nimbral {

namespace {

// Applies edits to the custom chain and keeps the window and the undo history in step with it. A
// typical edit checks its indices, calls pushUndo, changes customChain, refreshes the cards and
// the seed text, and ends with commitChain. committedChain is the state after the last finished
// edit, and pushUndo stores that copy, so it must run before commitChain replaces it. Undo and
// redo swap committedChain with a stored snapshot. Slider edits patch single rows instead of
// rebuilding the cards.
constexpr int kSliderMergeMs = 500;
// A spread at or below this counts as off, and the right channel then has no values of its own.
constexpr float kSpreadOff = 0.001f;

std::uint32_t randomDeviceValue() {
  std::random_device device;
  return device();
}

// One generator per thread, seeded once from the system's random device.
std::mt19937& phaseSeedGenerator() {
  thread_local std::mt19937 generator(randomDeviceValue());
  return generator;
}

// Returns null for an index out of range or a module without a descriptor. descriptorOut may be
// null and is written only on success.
const ParamDef* paramOf(const Chain& chain, int module, int param, const ModuleDescriptor** descriptorOut) {
  if (module < 0 || module >= static_cast<int>(chain.size())) return nullptr;
  const ModuleDescriptor* descriptor = findModuleDescriptor(chain[static_cast<std::size_t>(module)].moduleId);
  if (!descriptor || param < 0 || param >= static_cast<int>(descriptor->params.size())) return nullptr;
  if (descriptorOut) *descriptorOut = descriptor;
  return &descriptor->params[static_cast<std::size_t>(param)];
}

// Steps are counted from the minimum, not from zero: with min 20 and step 0.5, 20.7 becomes 20.5.
// A step that is not positive returns the value as it came, without clamping.
float snapToStep(float x, const ParamDef& d) {
  if (!(d.step > 0.0f)) return x;
  float v = std::round((x - d.min) / d.step) * d.step + d.min;
  // Rounding can pass the end when the range is no whole number of steps: with 0 to 10 in steps of
  // 3, 11 rounds to 12 and is held at 10.
  if (v > d.max) v = d.max;
  else if (v < d.min) v = d.min;
  return v;
}

}  // namespace

void AppController::pushUndo(int coalesceMs) {
  // Whatever runs during a restore must not record a step of its own, since that would also empty
  // the redo list.
  if (restoringSnapshot) return;
  undo.pushChain(committedChain, coalesceMs, UndoHistory::Clock::now());
}

// The seed text is read back from the window, so edits that change it must refresh it before
// committing.
void AppController::commitChain() {
  committedChain = {customChain, toStd(root->chainSeedText()), chainHash};
}

void AppController::restoreChainSnapshot(const ChainSnapshot& snapshot) {
  restoringSnapshot = true;
  customChain = snapshot.entries;
  chainHash = snapshot.hash;
  root->setChainSeedText(toQ(snapshot.seedText));
  refreshChainCards();
  refreshModulePicker();
  restoringSnapshot = false;
  // Makes the restored chain the committed one, so that the next edit records it as its starting
  // point.
  commitChain();
}

// Neither records nor commits: the caller has to call pushUndo before and commitChain after, as
// rollRandomChain does.
void AppController::replaceChain(Chain entries) {
  customChain = std::move(entries);
  // A replaced chain keeps its own instance ids: later modules must not reuse one of them.
  for (const ChainEntry& entry : customChain) nextInstanceId = std::max(nextInstanceId, entry.instanceId + 1);
  refreshChainCards();
  refreshModulePicker();
}

void AppController::undoEdit() {
  stepThroughHistory(&UndoHistory::takeUndo, &UndoHistory::pushRedo, undoRemovedResult);
}

// The step goes back through pushUndoFromRedo because pushStep would clear the redo steps still
// waiting.
void AppController::redoEdit() {
  stepThroughHistory(&UndoHistory::takeRedo, &UndoHistory::pushUndoFromRedo, redoRemovedResult);
}

// Undo and redo are one move in opposite directions: the step taken from one list goes back on the
// other, a removed card as itself (its own handler puts the card back or takes it away again), a chain
// step as the chain it replaces.
void AppController::stepThroughHistory(std::optional<UndoEntry> (UndoHistory::*take)(),
                                       void (UndoHistory::*keepOpposite)(UndoEntry),
                                       const std::function<void(const UndoEntry&)>& removedResultStep) {
  std::optional<UndoEntry> entry = (undo.*take)();
  if (!entry) return;
  if (!entry->isChainSnapshot()) {
    (undo.*keepOpposite)(*entry);
    if (removedResultStep) removedResultStep(*entry);
    return;
  }
  UndoEntry current;
  current.id = undo.nextId();
  // With B on top of the undo list and C committed, undo puts C on the redo list and restores B;
  // redo then takes C and puts B back.
  current.chain = committedChain;
  (undo.*keepOpposite)(std::move(current));
  restoreChainSnapshot(entry->chain);
}

void AppController::addModule(const std::string& moduleId) {
  if (!findModuleDescriptor(moduleId)) return;
  pushUndo(0);
  customChain.push_back(createChainEntry(moduleId, nextInstanceId++));
  // The new entry is appended and then sorted by stage, so it need not end up last. The cards are
  // built afterwards to match the final order.
  sortChainByStage(customChain);
  refreshChainCards();
  refreshModulePicker();
  refreshChainSeedText();
  commitChain();
}

void AppController::moveModule(int from, int to) {
  const int size = static_cast<int>(customChain.size());
  if (from < 0 || from >= size || to < 0 || to >= size || from == to) return;
  pushUndo(0);
  ChainEntry moved = std::move(customChain[static_cast<std::size_t>(from)]);
  customChain.erase(customChain.begin() + from);
  // The target is the final position, counted after the erase: moving 0 to 2 in A, B, C leaves B,
  // C and then gives B, C, A.
  customChain.insert(customChain.begin() + to, std::move(moved));
  refreshChainCards();
  refreshChainSeedText();
  commitChain();
}

void AppController::removeModule(int index) {
  if (index < 0 || index >= static_cast<int>(customChain.size())) return;
  pushUndo(0);
  customChain.erase(customChain.begin() + index);
  refreshChainCards();
  refreshModulePicker();
  refreshChainSeedText();
  commitChain();
}

void AppController::toggleModuleBypass(int index) {
  if (index < 0 || index >= static_cast<int>(customChain.size())) return;
  pushUndo(0);
  customChain[static_cast<std::size_t>(index)].bypassed = !customChain[static_cast<std::size_t>(index)].bypassed;
  refreshChainCards();
  refreshChainSeedText();
  commitChain();
}

// Folding a card is not an undo step and changes no seed text. The flag lives in the chain entry,
// so the next commit takes it along.
void AppController::toggleModuleExpanded(int index) {
  if (index < 0 || index >= static_cast<int>(customChain.size())) return;
  customChain[static_cast<std::size_t>(index)].expanded = !customChain[static_cast<std::size_t>(index)].expanded;
  refreshChainCards();
}

void AppController::setModuleParam(int module, int param, float x) {
  const ParamDef* def = paramOf(customChain, module, param, nullptr);
  // A value that is not a number never reaches the chain.
  if (!def || !std::isfinite(x)) return;
  pushUndo(kSliderMergeMs);
  ChainEntry& entry = customChain[static_cast<std::size_t>(module)];
  const float v = snapToStep(x, *def);
  entry.params[def->key] = v;
  const std::string rightKey = def->key + kRightChannelSuffix;
  if (supportsStereoSpread(entry.moduleId) && entry.stereoSpread > kSpreadOff) {
    entry.params[rightKey] = spreadParamValue(0, entry.moduleId, def->key, v, entry.stereoSpread, def->min, def->max);
  } else {
    // Without this, a right value from an earlier spread would remain beside the new left one.
    entry.params.erase(rightKey);
  }
  patchParamRow(module, param);
  refreshChainSeedText();
  commitChain();
}

void AppController::rerollModuleSeed(int module, int param) {
  const ParamDef* def = paramOf(customChain, module, param, nullptr);
  if (!def || def->key != "phase_seed") return;
  std::uniform_int_distribution<int> draw(0, 999999);
  // Going through setModuleParam gives the draw the same undo merging and row update as a slider.
  // Every integer up to 999999 fits a float exactly.
  setModuleParam(module, param, static_cast<float>(draw(phaseSeedGenerator())));
}

void AppController::setModuleSpread(int module, float spread) {
  if (module < 0 || module >= static_cast<int>(customChain.size())) return;
  ChainEntry& entry = customChain[static_cast<std::size_t>(module)];
  const ModuleDescriptor* descriptor = findModuleDescriptor(entry.moduleId);
  if (!descriptor || !supportsStereoSpread(entry.moduleId)) return;
  pushUndo(kSliderMergeMs);
  // A value that is not finite counts as 0, which removes the right values. The spread has to be
  // stored before recomputeSpreadValues, which reads it from the entry.
  entry.stereoSpread = std::isfinite(spread) ? std::clamp(spread, 0.0f, 1.0f) : 0.0f;
  recomputeSpreadValues(module);
  auto cards = root->chainItems();
  if (const ui::ChainItemData* card = cards->rowAt(module)) {
    ui::ChainItemData updated = *card;
    updated.spread = entry.stereoSpread;
    cards->setRowData(module, updated);
  }
  // Every row is patched, because the spread can change the right value of each parameter.
  for (int p = 0; p < static_cast<int>(descriptor->params.size()); ++p) patchParamRow(module, p);
  refreshChainSeedText();
  commitChain();
}

void AppController::recomputeSpreadValues(int module) {
  ChainEntry& entry = customChain[static_cast<std::size_t>(module)];
  const ModuleDescriptor* descriptor = findModuleDescriptor(entry.moduleId);
  if (!descriptor || !supportsStereoSpread(entry.moduleId)) return;
  for (const ParamDef& d : descriptor->params) {
    const std::string rightKey = d.key + kRightChannelSuffix;
    if (entry.stereoSpread > kSpreadOff) {
      const auto left = entry.params.find(d.key);
      // A parameter the entry does not store is spread from its default, the same value its row
      // displays.
      const float value = left == entry.params.end() ? d.defaultValue : left->second;
      entry.params[rightKey] = spreadParamValue(0, entry.moduleId, d.key, value, entry.stereoSpread, d.min, d.max);
    } else {
      entry.params.erase(rightKey);
    }
  }
}

void AppController::clearChain() {
  // Clearing what is already empty must not leave an undo step that changes nothing.
  if (customChain.empty() && root->chainSeedText().isEmpty()) return;
  pushUndo(0);
  customChain.clear();
  root->setChainSeedText(QString());
  chainHash = 0;
  refreshChainCards();
  refreshModulePicker();
  commitChain();
}

void AppController::rollRandomChain() {
  pushUndo(0);
  replaceChain(randomCustomChain(randomDeviceValue()));
  nextInstanceId = std::max(nextInstanceId, static_cast<int>(customChain.size()) + 1);
  refreshChainSeedText();
  commitChain();
}

}  // namespace nimbral
