// Putting presets into effect: gliding sliders, applied chain presets, saved presets and the mode switch.
#include <algorithm>

#include "app/controller/AppController.h"
#include "generation/CustomChainGenerators.h"
#include "generation/StyleCatalog.h"
#include "model/ChainJson.h"

namespace nimbral {

namespace {
// Turns a chosen preset into slider targets or a chain, and keeps the state of mode 0 while
// another mode is shown. selectCustomPreset picks the route: an applied chain preset, a chain
// rebuilt from a seed for mode 1, or slider values for mode 0. The routes share appliedChainPreset
// and selectedCustomPresetId, and a change to either needs a card refresh afterwards.
// restoringValues is raised around the program's own slider writes, because onAmbientParamsEdited
// otherwise takes a reported change as an edit and drops the selection.
constexpr float kPresetPeriod = 0.3f;
constexpr float kPresetDamping = 0.8f;
}  // namespace

// Each glide starts from the slider's present value under a fixed key. onModeChanged replaces
// glides by the same four keys, so a key renamed here must be renamed there too.
void AppController::animateAmbientSliders(float chaos, float brightness, float stretch, float durationMinutes) {
  startSpring("preset-chaos", root->chaos(), chaos, kPresetPeriod, kPresetDamping,
              [this](float v) { root->setChaos(v); });
  startSpring("preset-brightness", root->brightness(), brightness, kPresetPeriod, kPresetDamping,
              [this](float v) { root->setBrightness(v); });
  startSpring("preset-stretch", root->stretchIntensity(), stretch, kPresetPeriod, kPresetDamping,
              [this](float v) { root->setStretchIntensity(v); });
  startSpring("preset-duration", root->targetDuration(), durationMinutes, kPresetPeriod, kPresetDamping,
              [this](float v) { root->setTargetDuration(v); });
  startSpringTimer();
}

void AppController::applyChainPreset(const CustomPresetDef& preset) {
  Chain entries = parseChainJson(preset.chainJSON);
  // A recipe that parses to no entries leaves the selection, mode and sliders as they were.
  if (entries.empty()) return;
  selectedCustomPresetId.clear();
  appliedChainPreset = {preset.id, preset.name, std::move(entries), preset.qorSeed, preset.targetDuration, true};
  if (root->activeMode() == 1) root->setActiveMode(0);
  restoringValues = true;
  // The slider's target is held to 0.5 to 30, so 45 glides to 30, while appliedChainPreset keeps
  // the 45 and editChainPreset clamps it by its own range.
  startSpring("preset-duration", root->targetDuration(),
              std::clamp(static_cast<float>(preset.targetDuration), 0.5f, 30.0f), kPresetPeriod, kPresetDamping,
              [this](float v) { root->setTargetDuration(v); });
  startSpringTimer();
  root->setSeedText(QString::number(preset.qorSeed));
  root->setChainSeedText(QString::number(preset.qorSeed));
  restoringValues = false;
  root->setDreamscapeTab(2);
  refreshChainPresetLabels();
  refreshCustomPresetModel();
}

void AppController::clearChainPreset() {
  if (!appliedChainPreset.active) return;
  appliedChainPreset.clear();
  refreshChainPresetLabels();
  refreshCustomPresetModel();
}

void AppController::onAmbientParamsEdited() {
  if (restoringValues) return;
  // Remembered before the id is cleared: clearChainPreset refreshes the cards only when a chain
  // preset was active, so a saved highlight on its own needs the refresh below.
  const bool hadSavedHighlight = !selectedCustomPresetId.empty();
  selectedCustomPresetId.clear();
  clearChainPreset();
  if (hadSavedHighlight) refreshCustomPresetModel();
}

void AppController::selectCustomPreset(int index) {
  if (index < 0 || index >= static_cast<int>(customPresets.size())) return;
  const CustomPresetDef preset = customPresets[static_cast<std::size_t>(index)];
  // A stored chain wins over a seed, and a seed over slider values. If the stored chain parses to
  // nothing, applyChainPreset just returns and the seed is not tried.
  if (!preset.chainJSON.empty()) {
    applyChainPreset(preset);
    return;
  }
  if (preset.qorSeed != 0) {
    Chain chain;
    if (preset.legacySeed56 != 0) {
      int chaos = 0, brightness = 0, stretch = 0;
      std::uint32_t seed = 0;
      unpackSeed(static_cast<PackedSeed>(preset.legacySeed56), &chaos, &brightness, &stretch, &seed);
      chain = chainFromStyle(chaos, seed, preset.styleId, preset.stretchIntensity);
    } else {
      chain = randomCustomChain(preset.qorSeed);
    }
    pushUndo(0);
    replaceChain(std::move(chain));
    root->setCustomDuration(std::clamp(static_cast<float>(preset.targetDuration), 1.0f, 30.0f));
    root->setActiveMode(1);
    refreshChainSeedText();
    commitChain();
    return;
  }
  clearChainPreset();
  root->setActiveMode(0);
  const auto& styles = styleCatalog();
  for (std::size_t j = 0; j < styles.size(); ++j) {
    if (styles[j].id == preset.styleId) {
      selectStyle(static_cast<int>(j));
      break;
    }
  }
  restoringValues = true;
  animateAmbientSliders(static_cast<float>(preset.chaos), static_cast<float>(preset.brightness),
                        static_cast<float>(preset.stretchIntensity), static_cast<float>(preset.targetDuration));
  restoringValues = false;
  // Set only now because selectStyle clears this id; assigned before the loop, the card would lose
  // its highlight.
  selectedCustomPresetId = preset.id;
  refreshCustomPresetModel();
}

void AppController::onModeChanged(int mode) {
  if (mode == currentMode) return;
  // Leaving mode 0 saves and entering it restores; a change between two other modes only updates
  // currentMode.
  if (currentMode == 0) {
    DreamscapeSnapshot snapshot;
    snapshot.styleIndex = styleIndex;
    snapshot.presetIndex = presetIndex;
    snapshot.chaos = root->chaos();
    snapshot.brightness = root->brightness();
    snapshot.stretchIntensity = root->stretchIntensity();
    snapshot.targetDuration = root->targetDuration();
    if (appliedChainPreset.active) snapshot.chainPreset = appliedChainPreset;
    savedDreamscape = std::move(snapshot);
  } else if (mode == 0 && savedDreamscape) {
    // Moved out and reset, so a snapshot is restored once and the next departure from mode 0 makes
    // a new one.
    const DreamscapeSnapshot snapshot = std::move(*savedDreamscape);
    savedDreamscape.reset();
    styleIndex = snapshot.styleIndex;
    presetIndex = snapshot.presetIndex;
    restoringValues = true;
    // Direct writes: a glide still running from a preset would otherwise overwrite them.
    for (const char* key : {"preset-chaos", "preset-brightness", "preset-stretch", "preset-duration"}) {
      startSpring(key, 0.0f, 0.0f, kPresetPeriod, kPresetDamping, {});
    }
    root->setChaos(snapshot.chaos);
    root->setBrightness(snapshot.brightness);
    root->setStretchIntensity(snapshot.stretchIntensity);
    root->setTargetDuration(snapshot.targetDuration);
    restoringValues = false;
    if (snapshot.chainPreset) {
      appliedChainPreset = *snapshot.chainPreset;
      appliedChainPreset.active = true;
    } else {
      appliedChainPreset.clear();
    }
    refreshChainPresetLabels();
    refreshCustomPresetModel();
    refreshStyleModel();
    // refreshPresetModel builds its rows unselected, so the mark has to follow it. A presetIndex
    // of -1, as selectStyle leaves it, marks nothing.
    refreshPresetModel();
    const auto& presets = moodPresetCatalog();
    if (presetIndex >= 0 && presetIndex < static_cast<int>(presets.size())) {
      markSelectedPreset(presets[static_cast<std::size_t>(presetIndex)].id);
    }
    const auto& styles = styleCatalog();
    if (styleIndex >= 0 && styleIndex < static_cast<int>(styles.size())) {
      root->setStretchLabel(toQ(styles[static_cast<std::size_t>(styleIndex)].sliderLabel));
      root->setStretchUnit(toQ(styles[static_cast<std::size_t>(styleIndex)].sliderUnit));
    }
    refreshChainPreview();
  }
  currentMode = mode;
}

void AppController::editChainPreset() {
  if (!appliedChainPreset.active) return;
  pushUndo(0);
  replaceChain(appliedChainPreset.entries);
  root->setCustomDuration(std::clamp(static_cast<float>(appliedChainPreset.durationMinutes), 1.0f, 30.0f));
  root->setChainSeedText(QString::number(appliedChainPreset.seed));
  // The hash is the preset's stored seed, matching the seed text just shown, and is set before the
  // chain is committed.
  chainHash = appliedChainPreset.seed;
  root->setActiveMode(1);
  commitChain();
}

}  // namespace nimbral
