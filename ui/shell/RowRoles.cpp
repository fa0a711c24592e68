// The role tables that show each row type through a list model: one role per field, named as in QML.
#include "ui/shell/RowModels.h"

namespace nimbral::ui {

// VectorModel's data() and roleNames() both work from this table, so one entry here is enough to
// show a field to QML. A role's number is Qt::UserRole + 1 plus its position: with UserRole at
// 256, name is 257 and durationText is 258. data() subtracts 257 again, and a number outside the
// table, such as Qt::DisplayRole at 0, yields an invalid QVariant.
template <>
const std::vector<RowRole<ResultData>>& RowRoles<ResultData>::table() {
  // The static local is built on the first call and kept, as data() asks for the table on each
  // read. The readers must not capture anything, since RowRole stores a plain function pointer.
  // The waveform entry casts to QObject* so that QML receives an object; the variant borrows that
  // pointer without owning it.
  static const std::vector<RowRole<ResultData>> roles = {
      {"name", [](const ResultData& row) { return QVariant::fromValue(row.name); }},
      {"durationText", [](const ResultData& row) { return QVariant::fromValue(row.durationText); }},
      {"recipeCode", [](const ResultData& row) { return QVariant::fromValue(row.recipeCode); }},
      {"styleId", [](const ResultData& row) { return QVariant::fromValue(row.styleId); }},
      {"styleName", [](const ResultData& row) { return QVariant::fromValue(row.styleName); }},
      {"styleEmoji", [](const ResultData& row) { return QVariant::fromValue(row.styleEmoji); }},
      {"waveform", [](const ResultData& row) { return QVariant::fromValue(static_cast<QObject*>(row.waveform.get())); }},
      {"lightColorA", [](const ResultData& row) { return QVariant::fromValue(row.lightColorA); }},
      {"lightColorB", [](const ResultData& row) { return QVariant::fromValue(row.lightColorB); }},
      {"seedColorA", [](const ResultData& row) { return QVariant::fromValue(row.seedColorA); }},
      {"seedColorB", [](const ResultData& row) { return QVariant::fromValue(row.seedColorB); }},
      {"accentColor", [](const ResultData& row) { return QVariant::fromValue(row.accentColor); }},
      {"saved", [](const ResultData& row) { return QVariant::fromValue(row.saved); }},
      {"saving", [](const ResultData& row) { return QVariant::fromValue(row.saving); }},
      {"volume", [](const ResultData& row) { return QVariant::fromValue(row.volume); }},
      {"looping", [](const ResultData& row) { return QVariant::fromValue(row.looping); }},
      {"playing", [](const ResultData& row) { return QVariant::fromValue(row.playing); }},
      {"positionText", [](const ResultData& row) { return QVariant::fromValue(row.positionText); }},
      {"progress", [](const ResultData& row) { return QVariant::fromValue(row.progress); }},
  };
  return roles;
}

// A full specialisation that is not inline counts as an ordinary function, so its body may stand
// in one source file only; RowModels.h declares it for the others.
template <>
const std::vector<RowRole<PresetData>>& RowRoles<PresetData>::table() {
  // Inserting an entry in the middle shifts the numbers after it. data() and roleNames() follow
  // together, but C++ code with a fixed number would then read another field.
  static const std::vector<RowRole<PresetData>> roles = {
      {"id", [](const PresetData& row) { return QVariant::fromValue(row.id); }},
      {"name", [](const PresetData& row) { return QVariant::fromValue(row.name); }},
      {"description", [](const PresetData& row) { return QVariant::fromValue(row.description); }},
      {"styleId", [](const PresetData& row) { return QVariant::fromValue(row.styleId); }},
      {"selected", [](const PresetData& row) { return QVariant::fromValue(row.selected); }},
  };
  return roles;
}

// Role numbers hold for one table: selected is 260 here but 261 for PresetData, which has styleId
// ahead of it. Code that serves both models has to find the role by name.
template <>
const std::vector<RowRole<StyleData>>& RowRoles<StyleData>::table() {
  static const std::vector<RowRole<StyleData>> roles = {
      {"id", [](const StyleData& row) { return QVariant::fromValue(row.id); }},
      {"name", [](const StyleData& row) { return QVariant::fromValue(row.name); }},
      {"description", [](const StyleData& row) { return QVariant::fromValue(row.description); }},
      {"selected", [](const StyleData& row) { return QVariant::fromValue(row.selected); }},
  };
  return roles;
}

// setRowData sends dataChanged without a role list, which Qt takes to mean that all roles may have
// changed, so toggling selected also refreshes the other roles of that row.
template <>
const std::vector<RowRole<CustomPresetData>>& RowRoles<CustomPresetData>::table() {
  // The readers take a const row and the model adds no setData, so a delegate cannot write back
  // through these roles; changes go through setRowData or the other row methods.
  static const std::vector<RowRole<CustomPresetData>> roles = {
      {"id", [](const CustomPresetData& row) { return QVariant::fromValue(row.id); }},
      {"name", [](const CustomPresetData& row) { return QVariant::fromValue(row.name); }},
      {"styleId", [](const CustomPresetData& row) { return QVariant::fromValue(row.styleId); }},
      {"date", [](const CustomPresetData& row) { return QVariant::fromValue(row.date); }},
      {"hasRecipe", [](const CustomPresetData& row) { return QVariant::fromValue(row.hasRecipe); }},
      {"icon", [](const CustomPresetData& row) { return QVariant::fromValue(row.icon); }},
      {"description", [](const CustomPresetData& row) { return QVariant::fromValue(row.description); }},
      {"isChain", [](const CustomPresetData& row) { return QVariant::fromValue(row.isChain); }},
      {"moduleCount", [](const CustomPresetData& row) { return QVariant::fromValue(row.moduleCount); }},
      {"selected", [](const CustomPresetData& row) { return QVariant::fromValue(row.selected); }},
      {"colorA", [](const CustomPresetData& row) { return QVariant::fromValue(row.colorA); }},
      {"colorB", [](const CustomPresetData& row) { return QVariant::fromValue(row.colorB); }},
  };
  return roles;
}

// A card carries just paramCount. Its parameter rows come from ChainItemParamsModel at the same
// row index, so an insert or removal in one model has to be matched in the other.
template <>
const std::vector<RowRole<ChainItemData>>& RowRoles<ChainItemData>::table() {
  // The spread reader returns its field without looking at supportsSpread, so a delegate that
  // depends on the flag has to read both roles.
  static const std::vector<RowRole<ChainItemData>> roles = {
      {"instanceId", [](const ChainItemData& row) { return QVariant::fromValue(row.instanceId); }},
      {"moduleId", [](const ChainItemData& row) { return QVariant::fromValue(row.moduleId); }},
      {"name", [](const ChainItemData& row) { return QVariant::fromValue(row.name); }},
      {"description", [](const ChainItemData& row) { return QVariant::fromValue(row.description); }},
      {"category", [](const ChainItemData& row) { return QVariant::fromValue(row.category); }},
      {"stageColor", [](const ChainItemData& row) { return QVariant::fromValue(row.stageColor); }},
      {"stage", [](const ChainItemData& row) { return QVariant::fromValue(row.stage); }},
      {"expanded", [](const ChainItemData& row) { return QVariant::fromValue(row.expanded); }},
      {"bypassed", [](const ChainItemData& row) { return QVariant::fromValue(row.bypassed); }},
      {"paramCount", [](const ChainItemData& row) { return QVariant::fromValue(row.paramCount); }},
      {"stageIndex", [](const ChainItemData& row) { return QVariant::fromValue(row.stageIndex); }},
      {"stageSize", [](const ChainItemData& row) { return QVariant::fromValue(row.stageSize); }},
      {"supportsSpread", [](const ChainItemData& row) { return QVariant::fromValue(row.supportsSpread); }},
      {"spread", [](const ChainItemData& row) { return QVariant::fromValue(row.spread); }},
  };
  return roles;
}

// Each reader returns its field as stored and consults no other: rightValue comes back even when
// hasRightValue is false, and option15 comes back whatever optionCount says. The choice of what to
// show is left to the delegate.
template <>
const std::vector<RowRole<ModuleParamData>>& RowRoles<ModuleParamData>::table() {
  // The options are separate roles, so an index has to be turned into a role name. Eleven entries
  // precede them, which makes optionN role 268 + N: option0 is 268 and option15 is 283. Another
  // option placed after option15 would move the four entries behind it up by one.
  static const std::vector<RowRole<ModuleParamData>> roles = {
      {"key", [](const ModuleParamData& row) { return QVariant::fromValue(row.key); }},
      {"label", [](const ModuleParamData& row) { return QVariant::fromValue(row.label); }},
      {"value", [](const ModuleParamData& row) { return QVariant::fromValue(row.value); }},
      {"min", [](const ModuleParamData& row) { return QVariant::fromValue(row.min); }},
      {"max", [](const ModuleParamData& row) { return QVariant::fromValue(row.max); }},
      {"step", [](const ModuleParamData& row) { return QVariant::fromValue(row.step); }},
      {"unit", [](const ModuleParamData& row) { return QVariant::fromValue(row.unit); }},
      {"displayScale", [](const ModuleParamData& row) { return QVariant::fromValue(row.displayScale); }},
      {"isToggle", [](const ModuleParamData& row) { return QVariant::fromValue(row.isToggle); }},
      {"optionCount", [](const ModuleParamData& row) { return QVariant::fromValue(row.optionCount); }},
      {"optionLabel", [](const ModuleParamData& row) { return QVariant::fromValue(row.optionLabel); }},
      {"option0", [](const ModuleParamData& row) { return QVariant::fromValue(row.option0); }},
      {"option1", [](const ModuleParamData& row) { return QVariant::fromValue(row.option1); }},
      {"option2", [](const ModuleParamData& row) { return QVariant::fromValue(row.option2); }},
      {"option3", [](const ModuleParamData& row) { return QVariant::fromValue(row.option3); }},
      {"option4", [](const ModuleParamData& row) { return QVariant::fromValue(row.option4); }},
      {"option5", [](const ModuleParamData& row) { return QVariant::fromValue(row.option5); }},
      {"option6", [](const ModuleParamData& row) { return QVariant::fromValue(row.option6); }},
      {"option7", [](const ModuleParamData& row) { return QVariant::fromValue(row.option7); }},
      {"option8", [](const ModuleParamData& row) { return QVariant::fromValue(row.option8); }},
      {"option9", [](const ModuleParamData& row) { return QVariant::fromValue(row.option9); }},
      {"option10", [](const ModuleParamData& row) { return QVariant::fromValue(row.option10); }},
      {"option11", [](const ModuleParamData& row) { return QVariant::fromValue(row.option11); }},
      {"option12", [](const ModuleParamData& row) { return QVariant::fromValue(row.option12); }},
      {"option13", [](const ModuleParamData& row) { return QVariant::fromValue(row.option13); }},
      {"option14", [](const ModuleParamData& row) { return QVariant::fromValue(row.option14); }},
      {"option15", [](const ModuleParamData& row) { return QVariant::fromValue(row.option15); }},
      {"rightValue", [](const ModuleParamData& row) { return QVariant::fromValue(row.rightValue); }},
      {"hasRightValue", [](const ModuleParamData& row) { return QVariant::fromValue(row.hasRightValue); }},
      {"valueText", [](const ModuleParamData& row) { return QVariant::fromValue(row.valueText); }},
      {"rightValueText", [](const ModuleParamData& row) { return QVariant::fromValue(row.rightValueText); }},
  };
  return roles;
}

template <>
const std::vector<RowRole<ChainPreviewItemData>>& RowRoles<ChainPreviewItemData>::table() {
  // Three entries give the numbers 257 to 259. A request for 260 becomes field 3, fails the size
  // check in data() and returns an invalid QVariant.
  static const std::vector<RowRole<ChainPreviewItemData>> roles = {
      {"moduleId", [](const ChainPreviewItemData& row) { return QVariant::fromValue(row.moduleId); }},
      {"name", [](const ChainPreviewItemData& row) { return QVariant::fromValue(row.name); }},
      {"color", [](const ChainPreviewItemData& row) { return QVariant::fromValue(row.color); }},
  };
  return roles;
}

template <>
const std::vector<RowRole<ModuleCatalogEntry>>& RowRoles<ModuleCatalogEntry>::table() {
  // reason is returned even when available is true, so a delegate has to test available itself.
  static const std::vector<RowRole<ModuleCatalogEntry>> roles = {
      {"moduleId", [](const ModuleCatalogEntry& row) { return QVariant::fromValue(row.moduleId); }},
      {"name", [](const ModuleCatalogEntry& row) { return QVariant::fromValue(row.name); }},
      {"description", [](const ModuleCatalogEntry& row) { return QVariant::fromValue(row.description); }},
      {"category", [](const ModuleCatalogEntry& row) { return QVariant::fromValue(row.category); }},
      {"color", [](const ModuleCatalogEntry& row) { return QVariant::fromValue(row.color); }},
      {"available", [](const ModuleCatalogEntry& row) { return QVariant::fromValue(row.available); }},
      {"reason", [](const ModuleCatalogEntry& row) { return QVariant::fromValue(row.reason); }},
  };
  return roles;
}

// Header rows and tile rows share one type, so a single model can hold both. The readers ignore
// isHeader: a header row still returns its tile fields, and the delegate has to branch on the
// flag.
template <>
const std::vector<RowRole<ModuleCatalogRow>>& RowRoles<ModuleCatalogRow>::table() {
  // Five common entries come first, then three blocks of six in the same inner order, so the block
  // for tile n starts at 262 + 6 * (n - 1): tile1ModuleId is 262, tile2ModuleId 268 and
  // tile3ModuleId 274. A new tile field has to go into all three blocks at the same place to keep
  // that step even.
  static const std::vector<RowRole<ModuleCatalogRow>> roles = {
      {"isHeader", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.isHeader); }},
      {"title", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.title); }},
      {"color", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.color); }},
      {"subtitle", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.subtitle); }},
      {"count", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.count); }},
      {"tile1ModuleId", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile1ModuleId); }},
      {"tile1Name", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile1Name); }},
      {"tile1Description", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile1Description); }},
      {"tile1Available", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile1Available); }},
      {"tile1Reason", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile1Reason); }},
      {"tile1Color", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile1Color); }},
      {"tile2ModuleId", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile2ModuleId); }},
      {"tile2Name", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile2Name); }},
      {"tile2Description", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile2Description); }},
      {"tile2Available", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile2Available); }},
      {"tile2Reason", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile2Reason); }},
      {"tile2Color", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile2Color); }},
      {"tile3ModuleId", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile3ModuleId); }},
      {"tile3Name", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile3Name); }},
      {"tile3Description", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile3Description); }},
      {"tile3Available", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile3Available); }},
      {"tile3Reason", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile3Reason); }},
      {"tile3Color", [](const ModuleCatalogRow& row) { return QVariant::fromValue(row.tile3Color); }},
  };
  return roles;
}

}  // namespace nimbral::ui

namespace nimbral::ui {

// The row is the float itself, so there is no field to pick. setRowData compares with ==, and as
// NaN is unequal to itself, writing NaN over NaN still counts as a change and sends dataChanged.
template <>
const std::vector<RowRole<float>>& RowRoles<float>::table() {
  // A second entry here would end the single-role case in which QML offers modelData.
  static const std::vector<RowRole<float>> roles = {
      {"value", [](const float& value) { return QVariant::fromValue(value); }},
  };
  return roles;
}

// Rows compare as pointers, so passing setRowData the same shared_ptr sends nothing, even if
// parameters inside were edited; the inner model announces those itself. Swapping in another
// pointer releases the old one before dataChanged goes out, which destroys the old inner model if
// nothing else holds it.
template <>
const std::vector<RowRole<std::shared_ptr<ModuleParamModel>>>& RowRoles<std::shared_ptr<ModuleParamModel>>::table() {
  static const std::vector<RowRole<std::shared_ptr<ModuleParamModel>>> roles = {
      {"params", [](const std::shared_ptr<ModuleParamModel>& model) {
         // The cast gives the variant the QObject* type that QML handles as an object. The variant
         // takes no share in ownership, so the pointer is good only while the row or another
         // shared_ptr holds the model. An empty shared_ptr reads as null.
         return QVariant::fromValue(static_cast<QObject*>(model.get()));
       }},
  };
  return roles;
}

}  // namespace nimbral::ui
