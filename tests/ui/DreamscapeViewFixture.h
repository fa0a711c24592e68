// The window past its intro, ready for the Dreamscape page and its cards, and small row models to fill
// the page's grids and chain strip with.
#pragma once

#include <QStringList>

#include <memory>
#include <vector>

#include "WindowViewFixture.h"

class DreamscapeViewTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    passIntro();
    settle(300);
  }
};

namespace dreamscape_rows {

// `count` factory presets of the "nuage" style, the one at `selected` marked.
inline std::shared_ptr<nimbral::ui::PresetModel> presets(int count, int selected = -1) {
  std::vector<nimbral::ui::PresetData> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back({QStringLiteral("p%1").arg(i), QStringLiteral("Preset %1").arg(i), QStringLiteral("A mood"),
                    QStringLiteral("nuage"), i == selected});
  }
  return std::make_shared<nimbral::ui::PresetModel>(std::move(rows));
}

inline std::shared_ptr<nimbral::ui::StyleModel> styles(int count) {
  std::vector<nimbral::ui::StyleData> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back({QStringLiteral("s%1").arg(i), QStringLiteral("Style %1").arg(i), QStringLiteral("A style"), false});
  }
  return std::make_shared<nimbral::ui::StyleModel>(std::move(rows));
}

// A settings preset of the "nuage" style without a recipe, named and keyed `name`.
inline nimbral::ui::CustomPresetData saved(const QString& name) {
  nimbral::ui::CustomPresetData row;
  row.id = name;
  row.name = name;
  row.styleId = QStringLiteral("nuage");
  row.date = QStringLiteral("2025-01-07");
  row.colorA = QColor(0x4F, 0xD1, 0xC5);
  row.colorB = QColor(0x6B, 0x46, 0xC1);
  return row;
}

inline std::shared_ptr<nimbral::ui::CustomPresetModel> savedPresets(std::vector<nimbral::ui::CustomPresetData> rows) {
  return std::make_shared<nimbral::ui::CustomPresetModel>(std::move(rows));
}

inline std::shared_ptr<nimbral::ui::CustomPresetModel> savedPresets(int count) {
  std::vector<nimbral::ui::CustomPresetData> rows;
  for (int i = 0; i < count; ++i) rows.push_back(saved(QStringLiteral("Saved %1").arg(i)));
  return savedPresets(std::move(rows));
}

// One chip per name, its module id the name in lower case.
inline std::shared_ptr<nimbral::ui::ChainPreviewModel> chips(const QStringList& names) {
  std::vector<nimbral::ui::ChainPreviewItemData> rows;
  for (const QString& name : names) rows.push_back({name.toLower(), name, QColor(0x42, 0x99, 0xE1)});
  return std::make_shared<nimbral::ui::ChainPreviewModel>(std::move(rows));
}

}  // namespace dreamscape_rows
