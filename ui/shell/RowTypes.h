// The plain row types of the window's lists; each compares field by field (colours by their four channels, a waveform model by identity).
#pragma once

#include <QColor>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace nimbral::ui {

// Holds value types for list rows, with helpers that derive or reach some of their fields. Each
// row struct starts from defined values and has an operator== that takes in its whole state, so
// two versions of a row can be told apart; a field added to a struct must be added there too, or
// its changes go unseen. Chain cards need one more pass once their order is settled, because
// numberStageGroups works out two fields from the neighbouring cards. FloatListModel is only
// declared, which is enough to hold and compare a shared_ptr to it.
class FloatListModel;

// Colours compare by their 8-bit red, green, blue and alpha, not by colour space.
inline bool sameColor(const QColor& a, const QColor& b) { return a.rgba() == b.rgba(); }

// Mixes what describes a result with its momentary playback state. Both count in the comparison,
// so a row whose progress or positionText moves on is unequal to its earlier copy even when
// nothing else changed.
struct ResultData {
  QString name;
  QString durationText;
  QString recipeCode;
  QString styleId;
  QString styleName;
  QString styleEmoji;
  // Shared with other holders and compared by pointer: new samples written into the same model
  // leave two rows equal, while a second model with the same samples makes them differ. It may be
  // null, and two null pointers are equal.
  std::shared_ptr<FloatListModel> waveform;
  // Four zeros give a valid, fully transparent colour, whereas a default-constructed QColor would
  // be an invalid one. The other colour fields of these rows start the same way.
  QColor lightColorA = QColor(0, 0, 0, 0);
  QColor lightColorB = QColor(0, 0, 0, 0);
  QColor seedColorA = QColor(0, 0, 0, 0);
  QColor seedColorB = QColor(0, 0, 0, 0);
  QColor accentColor = QColor(0, 0, 0, 0);
  bool saved = false;
  // An export of this result is running.
  bool saving = false;
  float volume = 0.0f;
  bool looping = false;
  bool playing = false;
  QString positionText;
  float progress = 0.0f;

  // Floats are compared exactly, with no tolerance: a volume of 0.5 and one a single rounding step
  // away are different, and a NaN makes a row unequal even to its own copy.
  friend bool operator==(const ResultData& a, const ResultData& b) {
    return a.name == b.name
        && a.durationText == b.durationText
        && a.recipeCode == b.recipeCode
        && a.styleId == b.styleId
        && a.styleName == b.styleName
        && a.styleEmoji == b.styleEmoji
        && a.waveform == b.waveform
        && sameColor(a.lightColorA, b.lightColorA)
        && sameColor(a.lightColorB, b.lightColorB)
        && sameColor(a.seedColorA, b.seedColorA)
        && sameColor(a.seedColorB, b.seedColorB)
        && sameColor(a.accentColor, b.accentColor)
        && a.saved == b.saved
        && a.saving == b.saving
        && a.volume == b.volume
        && a.looping == b.looping
        && a.playing == b.playing
        && a.positionText == b.positionText
        && a.progress == b.progress;
  }
};

// The selection is part of the row, so moving it from one preset to another changes two rows: the
// one that loses the flag and the one that gains it.
struct PresetData {
  QString id;
  QString name;
  QString description;
  QString styleId;
  bool selected = false;

  friend bool operator==(const PresetData& a, const PresetData& b) {
    return a.id == b.id
        && a.name == b.name
        && a.description == b.description
        && a.styleId == b.styleId
        && a.selected == b.selected;
  }
};

struct StyleData {
  QString id;
  QString name;
  QString description;
  bool selected = false;

  friend bool operator==(const StyleData& a, const StyleData& b) {
    return a.id == b.id
        && a.name == b.name
        && a.description == b.description
        && a.selected == b.selected;
  }
};

// The date is held as text and compared as text, so the same day written in two formats makes two
// different rows.
struct CustomPresetData {
  QString id;
  QString name;
  QString styleId;
  QString date;
  bool hasRecipe = false;
  QString icon;
  QString description;
  bool isChain = false;
  int moduleCount = 0;
  bool selected = false;
  QColor colorA = QColor(0, 0, 0, 0);
  QColor colorB = QColor(0, 0, 0, 0);

  friend bool operator==(const CustomPresetData& a, const CustomPresetData& b) {
    return a.id == b.id
        && a.name == b.name
        && a.styleId == b.styleId
        && a.date == b.date
        && a.hasRecipe == b.hasRecipe
        && a.icon == b.icon
        && a.description == b.description
        && a.isChain == b.isChain
        && a.moduleCount == b.moduleCount
        && a.selected == b.selected
        && sameColor(a.colorA, b.colorA)
        && sameColor(a.colorB, b.colorB);
  }
};

// A card of the chain. Its equality includes stageIndex and stageSize, so adding a third card to a
// stage of two also makes the two old cards unequal to their former copies, as their stageSize
// goes from 2 to 3.
struct ChainItemData {
  int instanceId = 0;
  QString moduleId;
  QString name;
  QString description;
  QString category;
  QColor stageColor = QColor(0, 0, 0, 0);
  int stage = 0;
  bool expanded = false;
  bool bypassed = false;
  int paramCount = 0;
  // Counts from 0 within an unbroken run of one stage. Like stageSize it is derived from the whole
  // list, so it is stale after cards are added, removed or moved until numberStageGroups runs
  // again.
  int stageIndex = 0;
  int stageSize = 0;
  bool supportsSpread = false;
  float spread = 0.0f;

  friend bool operator==(const ChainItemData& a, const ChainItemData& b) {
    return a.instanceId == b.instanceId
        && a.moduleId == b.moduleId
        && a.name == b.name
        && a.description == b.description
        && a.category == b.category
        && sameColor(a.stageColor, b.stageColor)
        && a.stage == b.stage
        && a.expanded == b.expanded
        && a.bypassed == b.bypassed
        && a.paramCount == b.paramCount
        && a.stageIndex == b.stageIndex
        && a.stageSize == b.stageSize
        && a.supportsSpread == b.supportsSpread
        && a.spread == b.spread;
  }
};

// Fills in each card's place within its run of one stage (stageIndex) and the number of cards of that
// stage in the chain (stageSize), from the chain's order.
inline void numberStageGroups(std::vector<ChainItemData>& cards) {
  // Counting needs a full pass of its own, since the first card's stageSize already depends on the
  // last card. For stages 0, 1, 1, 2 the sizes become 1, 2, 2, 1 and the indices 0, 0, 1, 0.
  std::map<int, int> perStage;
  for (const ChainItemData& card : cards) ++perStage[card.stage];
  // Must run from front to back, because each index builds on the one just written for the card
  // before. An empty list passes through both loops untouched.
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // The total covers the stage's cards wherever they stand, not just the current run: stages 1,
    // 2, 1 give sizes 2, 1, 2, though each run is one card long and each index is 0.
    cards[i].stageSize = perStage[cards[i].stage];
    // The test for i == 0 comes first so that cards[i - 1] is never read before the start of the
    // list.
    cards[i].stageIndex = (i == 0 || cards[i - 1].stage != cards[i].stage) ? 0 : cards[i - 1].stageIndex + 1;
  }
}

// A parameter with up to sixteen option labels in separate numbered fields; optionField turns a
// number into the matching field. Nothing here ties optionCount to the labels that are filled in,
// so whoever fills the row must keep the two in step.
struct ModuleParamData {
  QString key;
  QString label;
  float value = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
  float step = 0.0f;
  QString unit;
  float displayScale = 0.0f;
  bool isToggle = false;
  int optionCount = 0;
  QString optionLabel;
  QString option0;
  QString option1;
  QString option2;
  QString option3;
  QString option4;
  QString option5;
  QString option6;
  QString option7;
  QString option8;
  QString option9;
  QString option10;
  QString option11;
  QString option12;
  QString option13;
  QString option14;
  QString option15;
  float rightValue = 0.0f;
  bool hasRightValue = false;
  QString valueText;
  QString rightValueText;

  // Compares the full row whatever its flags say: a different rightValue counts even while
  // hasRightValue is false, and so does a label beyond optionCount. Unused fields therefore need
  // steady values if rows are to compare equal.
  friend bool operator==(const ModuleParamData& a, const ModuleParamData& b) {
    return a.key == b.key
        && a.label == b.label
        && a.value == b.value
        && a.min == b.min
        && a.max == b.max
        && a.step == b.step
        && a.unit == b.unit
        && a.displayScale == b.displayScale
        && a.isToggle == b.isToggle
        && a.optionCount == b.optionCount
        && a.optionLabel == b.optionLabel
        && a.option0 == b.option0
        && a.option1 == b.option1
        && a.option2 == b.option2
        && a.option3 == b.option3
        && a.option4 == b.option4
        && a.option5 == b.option5
        && a.option6 == b.option6
        && a.option7 == b.option7
        && a.option8 == b.option8
        && a.option9 == b.option9
        && a.option10 == b.option10
        && a.option11 == b.option11
        && a.option12 == b.option12
        && a.option13 == b.option13
        && a.option14 == b.option14
        && a.option15 == b.option15
        && a.rightValue == b.rightValue
        && a.hasRightValue == b.hasRightValue
        && a.valueText == b.valueText
        && a.rightValueText == b.rightValueText;
  }
};

// The field of option label k (0 to 15) of a parameter row, or null outside that range.
inline QString* optionField(ModuleParamData& row, int k) {
  // The position in this array is the option number, so the order must follow the field names. The
  // pointers lead into the caller's row and are valid only as long as that row stays where it is;
  // a vector that reallocates its rows leaves them dangling.
  QString* fields[16] = {&row.option0,  &row.option1,  &row.option2,  &row.option3, &row.option4,  &row.option5,
                         &row.option6,  &row.option7,  &row.option8,  &row.option9, &row.option10, &row.option11,
                         &row.option12, &row.option13, &row.option14, &row.option15};
  // The range is tested before the array is indexed: 3 gives option3, while -1 and 16 give null,
  // which the caller must check for. The row's optionCount plays no part.
  return k >= 0 && k < 16 ? fields[k] : nullptr;
}

struct ChainPreviewItemData {
  QString moduleId;
  QString name;
  QColor color = QColor(0, 0, 0, 0);

  friend bool operator==(const ChainPreviewItemData& a, const ChainPreviewItemData& b) {
    return a.moduleId == b.moduleId
        && a.name == b.name
        && sameColor(a.color, b.color);
  }
};

struct ModuleCatalogEntry {
  QString moduleId;
  QString name;
  QString description;
  QString category;
  QColor color = QColor(0, 0, 0, 0);
  bool available = false;
  QString reason;

  friend bool operator==(const ModuleCatalogEntry& a, const ModuleCatalogEntry& b) {
    return a.moduleId == b.moduleId
        && a.name == b.name
        && a.description == b.description
        && a.category == b.category
        && sameColor(a.color, b.color)
        && a.available == b.available
        && a.reason == b.reason;
  }
};

// One flat type serves header rows and tile rows alike, told apart by isHeader. Each tile group
// repeats the fields of ModuleCatalogEntry except category, so a field added to a tile has to be
// added three times, and three times again in the comparison.
struct ModuleCatalogRow {
  bool isHeader = false;
  QString title;
  QColor color = QColor(0, 0, 0, 0);
  QString subtitle;
  int count = 0;
  QString tile1ModuleId;
  QString tile1Name;
  QString tile1Description;
  bool tile1Available = false;
  QString tile1Reason;
  QColor tile1Color = QColor(0, 0, 0, 0);
  QString tile2ModuleId;
  QString tile2Name;
  QString tile2Description;
  bool tile2Available = false;
  QString tile2Reason;
  QColor tile2Color = QColor(0, 0, 0, 0);
  QString tile3ModuleId;
  QString tile3Name;
  QString tile3Description;
  bool tile3Available = false;
  QString tile3Reason;
  QColor tile3Color = QColor(0, 0, 0, 0);

  // Tile fields are compared on header rows too, so values left over in them make two otherwise
  // identical headers unequal.
  friend bool operator==(const ModuleCatalogRow& a, const ModuleCatalogRow& b) {
    return a.isHeader == b.isHeader
        && a.title == b.title
        && sameColor(a.color, b.color)
        && a.subtitle == b.subtitle
        && a.count == b.count
        && a.tile1ModuleId == b.tile1ModuleId
        && a.tile1Name == b.tile1Name
        && a.tile1Description == b.tile1Description
        && a.tile1Available == b.tile1Available
        && a.tile1Reason == b.tile1Reason
        && sameColor(a.tile1Color, b.tile1Color)
        && a.tile2ModuleId == b.tile2ModuleId
        && a.tile2Name == b.tile2Name
        && a.tile2Description == b.tile2Description
        && a.tile2Available == b.tile2Available
        && a.tile2Reason == b.tile2Reason
        && sameColor(a.tile2Color, b.tile2Color)
        && a.tile3ModuleId == b.tile3ModuleId
        && a.tile3Name == b.tile3Name
        && a.tile3Description == b.tile3Description
        && a.tile3Available == b.tile3Available
        && a.tile3Reason == b.tile3Reason
        && sameColor(a.tile3Color, b.tile3Color);
  }
};

}  // namespace nimbral::ui
