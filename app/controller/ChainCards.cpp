// The Custom page's module cards and their parameter rows, built from the chain.
#include <algorithm>
#include <cmath>

#include "app/controller/AppController.h"
#include "app/controller/PresetLookups.h"
#include "model/ChainModel.h"
#include "model/ModuleCatalog.h"
#include "model/ParamValueText.h"
#include "ui/shell/UiLookups.h"

namespace nimbral {

namespace {

// The option a choice row stands on, counted from the row's own minimum, which a value below the
// definition's range lowers: the header then names the option its segment row highlights.
QString optionLabelAt(const ParamDef& d, float value, float rowMin) {
  if (d.options.empty()) return {};
  const double offset = std::round(static_cast<double>(value) - rowMin);
  if (!(offset >= 0.0 && offset < static_cast<double>(d.options.size()))) return {};
  return toQ(d.options[static_cast<std::size_t>(offset)]);
}

ui::ModuleParamData paramRow(const ChainEntry& entry, const ParamDef& d) {
  ui::ModuleParamData row;
  row.key = toQ(d.key);
  row.label = toQ(d.label);
  row.step = d.step;
  row.unit = toQ(d.unit);
  row.displayScale = d.displayScale;
  const auto left = entry.params.find(d.key);
  row.value = left == entry.params.end() ? d.defaultValue : left->second;
  const auto right = entry.params.find(d.key + kRightChannelSuffix);
  row.hasRightValue = right != entry.params.end();
  row.rightValue = row.hasRightValue ? right->second : row.value;
  row.min = std::min({d.min, row.value, row.rightValue});
  row.max = std::max({d.max, row.value, row.rightValue});
  row.isToggle = d.min == 0.0f && d.max == 1.0f && d.step == 1.0f;
  row.valueText = toQ(formatParamValue(row.value, d));
  row.rightValueText = row.hasRightValue ? toQ(formatParamValue(row.rightValue, d)) : QString();
  row.optionCount = static_cast<int>(d.options.size());
  for (int i = 0; i < 16 && i < row.optionCount; ++i) *ui::optionField(row, i) = toQ(d.options[static_cast<std::size_t>(i)]);
  row.optionLabel = optionLabelAt(d, row.value, row.min);
  return row;
}

}  // namespace

void AppController::refreshChainCards() {
  std::vector<ui::ChainItemData> cards;
  std::vector<std::shared_ptr<ui::ModuleParamModel>> params;
  for (const ChainEntry& entry : customChain) {
    const ModuleDescriptor* descriptor = findModuleDescriptor(entry.moduleId);
    if (!descriptor) continue;
    ui::ChainItemData card;
    card.instanceId = entry.instanceId;
    card.moduleId = toQ(entry.moduleId);
    card.name = toQ(moduleDisplayName(entry.moduleId));
    card.description = toQ(descriptor->description);
    card.category = QString::fromUtf8(categoryName(static_cast<int>(descriptor->category)));
    card.stage = descriptor->stage;
    card.stageColor = ui::chainStageColor(descriptor->stage);
    card.expanded = entry.expanded;
    card.bypassed = entry.bypassed;
    card.paramCount = static_cast<int>(descriptor->params.size());
    card.supportsSpread = supportsStereoSpread(entry.moduleId);
    card.spread = entry.stereoSpread;
    cards.push_back(card);
    std::vector<ui::ModuleParamData> rows;
    for (const ParamDef& d : descriptor->params) rows.push_back(paramRow(entry, d));
    params.push_back(std::make_shared<ui::ModuleParamModel>(std::move(rows)));
  }
  ui::numberStageGroups(cards);
  root->setChainItems(std::make_shared<ui::ChainItemModel>(std::move(cards)));
  root->setChainItemParams(std::make_shared<ui::ChainItemParamsModel>(std::move(params)));
  std::string source;
  for (const ChainEntry& entry : customChain) {
    if (isSourceModule(entry.moduleId)) {
      source = entry.moduleId;
      break;
    }
  }
  root->setChainSourceModule(toQ(source));
  root->setChainHasSource(!source.empty());
}

void AppController::patchParamRow(int module, int param) {
  const ChainEntry& entry = customChain[static_cast<std::size_t>(module)];
  const ModuleDescriptor* descriptor = findModuleDescriptor(entry.moduleId);
  const ui::ChainItemParamsModel& cards = *root->chainItemParams();
  const std::shared_ptr<ui::ModuleParamModel>* rows = cards.rowAt(module);
  if (!descriptor || !rows || !*rows) return;
  const ui::ModuleParamData* current = (*rows)->rowAt(param);
  if (!current) return;
  const ParamDef& d = descriptor->params[static_cast<std::size_t>(param)];
  ui::ModuleParamData row = *current;
  const ui::ModuleParamData fresh = paramRow(entry, d);
  row.value = fresh.value;
  row.valueText = fresh.valueText;
  // A slider keeps its range while it is dragged. A choice row takes its new range: its options count
  // from its minimum, and a minimum left below an edited value (one loaded from under the definition's
  // range, which edits never go below) would move the highlight off the option chosen.
  if (!d.options.empty()) {
    row.min = fresh.min;
    row.max = fresh.max;
  }
  row.optionLabel = optionLabelAt(d, row.value, row.min);
  row.hasRightValue = fresh.hasRightValue;
  if (fresh.hasRightValue) row.rightValue = fresh.rightValue;
  row.rightValueText = fresh.rightValueText;
  (*rows)->setRowData(param, row);
}

}  // namespace nimbral
