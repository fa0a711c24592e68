// Saving what is on screen as a custom preset, and deleting one after confirmation.
#include "app/controller/AppController.h"
#include "app/controller/PresetLookups.h"
#include "app/controller/ResultColours.h"
#include "app/controller/SeedsAndCodes.h"
#include "app/controller/ShownValues.h"
#include "generation/StyleCatalog.h"
#include "model/ChainJson.h"
#include "services/WriteProblem.h"

namespace nimbral {

namespace {
// Fills the save dialog from the screen, stores a preset, and deletes one in two steps. Opening
// the dialog and saving both branch on the active mode, where 1 takes the custom chain and other
// values the chosen style; saving reads the screen again instead of the dialog's figures. A delete
// request remembers the preset's id, and the confirmation looks that id up before deleting. After
// a successful save or removal the list is reloaded from the store and its model refreshed, while
// a failure shows a toast and skips the reload.
ui::ChainPreviewItemData chipFor(const std::string& moduleId) {
  return {toQ(moduleId), toQ(moduleDisplayName(moduleId)), moduleCategoryColor(moduleId)};
}
}  // namespace

void AppController::openSavePreset() {
  std::vector<ui::ChainPreviewItemData> chips;
  if (root->activeMode() == 1) {
    for (const ChainEntry& entry : customChain) {
      if (!entry.bypassed) chips.push_back(chipFor(entry.moduleId));
    }
    // The count covers the whole chain, bypassed entries included, whereas the chips leave those
    // out: five entries with two bypassed give a count of 5 and three chips.
    root->setSavePresetModuleCount(static_cast<int>(customChain.size()));
    root->setSavePresetDuration(shownMinutes(root->customDuration()));
    const auto [colorA, colorB] = seedColors(parseSeedNumber(toStd(root->chainSeedText())));
    root->setSavePresetColorA(colorA);
    root->setSavePresetColorB(colorB);
    root->setSavePresetIsCustom(true);
    root->setSavePresetStyleId(QString());
  } else {
    QString styleId;
    const auto& styles = styleCatalog();
    // An applied chain preset wins over the selected style, so styleIndex is not looked at while
    // one is active. If neither applies, the style id and the chips stay empty and the count is 0.
    if (appliedChainPreset.active) {
      for (const ChainEntry& entry : appliedChainPreset.entries) chips.push_back(chipFor(entry.moduleId));
      styleId = QStringLiteral("custom");
    } else if (styleIndex >= 0 && styleIndex < static_cast<int>(styles.size())) {
      const StyleDescriptor& style = styles[static_cast<std::size_t>(styleIndex)];
      styleId = toQ(style.id);
      // A generated style adds no chips, so its module count below is 0.
      if (!style.generated) {
        for (const std::string& id : style.modules) chips.push_back(chipFor(id));
      }
    }
    root->setSavePresetModuleCount(static_cast<int>(chips.size()));
    root->setSavePresetDuration(shownMinutes(root->targetDuration()));
    root->setSavePresetStyleId(styleId);
    root->setSavePresetIsCustom(false);
  }
  root->setSavePresetChain(std::make_shared<ui::ChainPreviewModel>(std::move(chips)));
  root->setSavePresetDialogOpen(true);
}

void AppController::savePreset(const QString& name, const QString& icon, const QString& description) {
  if (name.isEmpty()) return;
  CustomPresetDef preset;
  preset.name = toStd(name);
  preset.icon = toStd(icon);
  preset.description = toStd(description);
  // The custom branch leaves these at zero; the other branch overwrites them with the shown
  // numbers.
  preset.chaos = preset.brightness = preset.stretchIntensity = 0;
  preset.targetDuration = 0.0;
  if (root->activeMode() == 1) {
    preset.styleId = "custom";
    preset.qorSeed = parseSeedNumber(toStd(root->chainSeedText()));
    preset.targetDuration = shownMinutesKept(root->customDuration());
    preset.chainJSON = serializeChainJson(customChain);
  } else {
    const auto& styles = styleCatalog();
    // An index outside the catalogue, such as -1, falls back to a fixed style id.
    preset.styleId = styleIndex >= 0 && styleIndex < static_cast<int>(styles.size())
                         ? styles[static_cast<std::size_t>(styleIndex)].id
                         : std::string("lumineux");
    preset.chaos = shownWhole(root->chaos());
    preset.brightness = shownWhole(root->brightness());
    preset.stretchIntensity = shownWhole(root->stretchIntensity());
    preset.targetDuration = shownMinutesKept(root->targetDuration());
  }
  const StoreResult stored = presetStore.save(preset);
  // The user must not believe a preset was kept when the file could not be written, nor be left
  // guessing why.
  if (!stored.ok()) {
    showToast(QStringLiteral("Could not save the preset: ") + toQ(describeStoreFailure(stored)), 1);
    return;
  }
  customPresets = presetStore.loadAll();
  refreshCustomPresetModel();
}

void AppController::requestDeletePreset(int index) {
  if (index < 0 || index >= static_cast<int>(customPresets.size())) return;
  // The id is kept rather than the index, because a reload of the list before the confirmation
  // could move the preset to another position.
  pendingDeletePresetId = customPresets[static_cast<std::size_t>(index)].id;
  root->setDeletePresetName(toQ(customPresets[static_cast<std::size_t>(index)].name));
  root->setDeletePresetDialogOpen(true);
}

void AppController::confirmDeletePreset() {
  root->setDeletePresetDialogOpen(false);
  root->setDeletePresetName(QString());
  if (!pendingDeletePresetId.empty()) {
    for (std::size_t i = 0; i < customPresets.size(); ++i) {
      if (customPresets[i].id == pendingDeletePresetId) {
        deleteCustomPreset(static_cast<int>(i));
        break;
      }
    }
  }
  // Cleared whether or not the id was found, so a repeated confirmation has nothing to delete.
  pendingDeletePresetId.clear();
}

void AppController::deleteCustomPreset(int index) {
  if (index < 0 || index >= static_cast<int>(customPresets.size())) return;
  // Taken as a copy so that the id stays valid for the calls below, whatever happens to the list
  // in between.
  const CustomPresetDef preset = customPresets[static_cast<std::size_t>(index)];
  if (appliedChainPreset.active && appliedChainPreset.id == preset.id) clearChainPreset();
  const StoreResult removed = presetStore.remove(preset.id);
  if (!removed.ok()) {
    // The list shown stays as it was: a link that stopped being followed cannot be read again either.
    showToast(QStringLiteral("Could not delete the preset: ") + toQ(describeStoreFailure(removed)), 1);
    return;
  }
  customPresets = presetStore.loadAll();
  refreshCustomPresetModel();
}

}  // namespace nimbral
