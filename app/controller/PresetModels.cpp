// The Dreamscape page's cards: styles, factory presets, saved presets, the chain preview, and selection.
#include "app/controller/AppController.h"
#include "app/controller/PresetLookups.h"
#include "app/controller/ResultColours.h"
#include "generation/StyleCatalog.h"
#include "model/ChainJson.h"
#include "services/ExportFormat.h"

namespace nimbral {

namespace {
// Builds the page's card lists from the controller's state and changes that state when a style or
// factory preset is picked. The refresh methods each make a new model from styleIndex,
// appliedChainPreset, selectedCustomPresetId or the catalogues and hand it to the window. The
// select methods first change the state and then call the refreshes, since a card list does not
// follow the state by itself. selectPreset runs through selectStyle, which resets the preset
// selection, so its own selection has to be made last.
ui::ChainPreviewItemData chipFor(const std::string& moduleId) {
  return {toQ(moduleId), toQ(moduleDisplayName(moduleId)), moduleCategoryColor(moduleId)};
}
}  // namespace

void AppController::refreshStyleModel() {
  std::vector<ui::StyleData> rows;
  const auto& styles = styleCatalog();
  for (std::size_t i = 0; i < styles.size(); ++i) {
    rows.push_back({toQ(styles[i].id), toQ(styles[i].name), toQ(styles[i].description),
                    static_cast<int>(i) == styleIndex});
  }
  root->setStyles(std::make_shared<ui::StyleModel>(std::move(rows)));
}

void AppController::refreshPresetModel() {
  std::vector<ui::PresetData> rows;
  for (const MoodPreset& preset : moodPresetCatalog()) {
    // Rows start unselected, whatever presetIndex says; callers that want a highlight call
    // markSelectedPreset afterwards.
    rows.push_back({toQ(preset.id), toQ(preset.name), toQ(preset.description), toQ(preset.styleId), false});
  }
  root->setPresets(std::make_shared<ui::PresetModel>(std::move(rows)));
}

void AppController::refreshCustomPresetModel() {
  std::vector<ui::CustomPresetData> rows;
  for (const CustomPresetDef& preset : customPresets) {
    ui::CustomPresetData row;
    row.id = toQ(preset.id);
    row.name = toQ(preset.name);
    row.styleId = toQ(preset.styleId);
    // Keeps the first ten characters; a shorter or empty date passes through whole.
    row.date = toQ(preset.date.substr(0, 10));
    row.isChain = !preset.chainJSON.empty();
    row.hasRecipe = preset.qorSeed != 0 || !preset.chainJSON.empty();
    row.icon = toQ(preset.icon);
    row.description = toQ(preset.description);
    row.moduleCount = countChainJsonModules(preset.chainJSON);
    // An applied chain preset with an id decides the highlight alone. Without an id it matches no
    // saved card, so the saved selection is used instead.
    if (appliedChainPreset.active && !appliedChainPreset.id.empty()) {
      row.selected = appliedChainPreset.id == preset.id;
    } else {
      row.selected = !selectedCustomPresetId.empty() && selectedCustomPresetId == preset.id;
    }
    // Seed colours need both a chain and a nonzero seed; other cards share one fixed pair.
    if (!preset.chainJSON.empty() && preset.qorSeed != 0) {
      std::tie(row.colorA, row.colorB) = seedColors(preset.qorSeed);
    } else {
      row.colorA = QColor(0x4F, 0xD1, 0xC5);
      row.colorB = QColor(0x6B, 0x46, 0xC1);
    }
    rows.push_back(std::move(row));
  }
  root->setCustomPresets(std::make_shared<ui::CustomPresetModel>(std::move(rows)));
  root->setCustomPresetCount(static_cast<int>(customPresets.size()));
}

void AppController::refreshChainPreview() {
  std::vector<ui::ChainPreviewItemData> chips;
  bool randomStyle = false;
  const auto& styles = styleCatalog();
  // An applied chain hides the style's own modules. A generated style has no fixed list to show,
  // so it sets the flag and leaves the chips empty, as does a style index out of range without the
  // flag.
  if (appliedChainPreset.active) {
    for (const ChainEntry& entry : appliedChainPreset.entries) chips.push_back(chipFor(entry.moduleId));
  } else if (styleIndex >= 0 && styleIndex < static_cast<int>(styles.size())) {
    const StyleDescriptor& style = styles[styleIndex];
    if (style.generated) {
      randomStyle = true;
    } else {
      for (const std::string& id : style.modules) chips.push_back(chipFor(id));
    }
  }
  root->setRandomChainStyle(randomStyle);
  root->setChainPresetPreview(std::make_shared<ui::ChainPreviewModel>(std::move(chips)));
}

void AppController::refreshChainPresetLabels() {
  if (appliedChainPreset.active) {
    root->setChainPresetId(toQ(appliedChainPreset.id));
    root->setChainPresetName(toQ(appliedChainPreset.name));
    root->setChainPresetModuleCount(static_cast<int>(appliedChainPreset.entries.size()));
    root->setChainPresetSeed(QString::number(appliedChainPreset.seed));
  } else {
    root->setChainPresetId(QString());
    root->setChainPresetName(QString());
    root->setChainPresetModuleCount(0);
    root->setChainPresetSeed(QString());
  }
  // The preview depends on appliedChainPreset too, so redrawing it here spares callers that change
  // the preset a second call.
  refreshChainPreview();
}

void AppController::pushExportSettings() {
  root->setExportFormat(QString::fromLatin1(exportFormatExtension(settings.exportFormat)));
  root->setExportBitDepth(settings.exportBitDepth);
}

void AppController::markSelectedPreset(const std::string& presetId) {
  auto model = root->presets();
  for (int i = 0; i < model->size(); ++i) {
    ui::PresetData row = *model->rowAt(i);
    // Rewrites each row, so the former highlight goes in the same pass; an id that matches no row
    // clears them all.
    row.selected = toStd(row.id) == presetId;
    model->setRowData(i, row);
  }
}

void AppController::selectPreset(int row) {
  const ui::PresetData* data = root->presets()->rowAt(row);
  if (!data) return;
  // Copied out of the row because the model that owns it is replaced further down, by selectStyle
  // and refreshPresetModel.
  const std::string id = toStd(data->id);
  const auto& presets = moodPresetCatalog();
  const auto found = std::find_if(presets.begin(), presets.end(), [&](const MoodPreset& p) { return p.id == id; });
  if (found == presets.end()) return;
  const MoodPreset preset = *found;
  // Cleared before the sliders move, so the labels and saved cards no longer show the chain
  // preset.
  if (appliedChainPreset.active) {
    appliedChainPreset.clear();
    refreshChainPresetLabels();
    refreshCustomPresetModel();
  }
  restoringValues = true;
  animateAmbientSliders(static_cast<float>(preset.chaos), static_cast<float>(preset.brightness),
                        static_cast<float>(preset.stretch), preset.durationMinutes);
  restoringValues = false;
  const auto& styles = styleCatalog();
  for (std::size_t j = 0; j < styles.size(); ++j) {
    if (styles[j].id == preset.styleId) {
      selectStyle(static_cast<int>(j));
      break;
    }
  }
  // Comes after selectStyle, which sets presetIndex to -1; set earlier, the choice would be lost.
  // The rebuild then precedes the mark, because it makes the rows unselected.
  presetIndex = static_cast<int>(found - presets.begin());
  refreshPresetModel();
  markSelectedPreset(id);
}

void AppController::selectDefaultPreset() {
  auto model = root->presets();
  for (int i = 0; i < model->size(); ++i) {
    // Goes through selectPreset as a click would; if the id is not listed, nothing is selected.
    if (model->rowAt(i)->id == QLatin1String("dreamy_voice")) {
      selectPreset(i);
      return;
    }
  }
}

void AppController::selectStyle(int index) {
  const auto& styles = styleCatalog();
  if (index < 0 || index >= static_cast<int>(styles.size())) return;
  // Set before the refreshes below, since refreshChainPresetLabels also redraws the chain preview
  // from this index.
  styleIndex = index;
  presetIndex = -1;
  selectedCustomPresetId.clear();
  if (appliedChainPreset.active) {
    appliedChainPreset.clear();
    refreshChainPresetLabels();
    refreshCustomPresetModel();
  }
  refreshStyleModel();
  refreshPresetModel();
  refreshCustomPresetModel();
  root->setStretchLabel(toQ(styles[index].sliderLabel));
  root->setStretchUnit(toQ(styles[index].sliderUnit));
  refreshChainPreview();
  // Requested last, once the style index and cleared presets are in place.
  requestBackgroundRender();
}

}  // namespace nimbral
