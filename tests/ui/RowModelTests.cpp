// Row types compare field by field (waveform models by identity) and their list models notify only for
// rows that really changed, with one QML role per field.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/shell/RowModels.h"

using namespace nimbral::ui;

// Copying a row copies the shared pointer, so a and b start out equal. Equal contents behind
// another pointer do not count, which spares a comparison of all the peaks.
TEST(RowTypes, ResultRowsCompareTheirWaveformByIdentity) {
  auto peaks = std::make_shared<FloatListModel>(std::vector<float>{0.1f, 0.5f});
  ResultData a;
  a.name = QStringLiteral("take_1");
  a.waveform = peaks;
  ResultData b = a;
  EXPECT_EQ(a, b);
  b.waveform = std::make_shared<FloatListModel>(std::vector<float>{0.1f, 0.5f});
  EXPECT_NE(a, b) << "the same peaks in a new model count as a change";
  b = a;
  b.accentColor = QColor(0, 0, 0, 1);
  EXPECT_NE(a, b) << "transparent black and nearly transparent black differ";
}

TEST(RowTypes, NewRowsStartEmpty) {
  const ResultData result;
  EXPECT_TRUE(result.name.isEmpty());
  EXPECT_EQ(result.waveform, nullptr);
  // Zero means transparent black. A default QColor would not pass, since its rgba() is opaque
  // black.
  EXPECT_EQ(result.lightColorA.rgba(), 0u);
  EXPECT_FALSE(result.looping);
  EXPECT_EQ(result.progress, 0.0f);
  const ModuleCatalogRow row;
  EXPECT_FALSE(row.tile2Available);
  EXPECT_TRUE(row.tile3ModuleId.isEmpty());
}

// Row 1 already equals a default row, so the first call changes nothing. Of the five calls one
// makes a real change, hence the single signal.
TEST(RowModels, SetRowDataNotifiesOnlyForARealChange) {
  PresetModel model(std::vector<PresetData>(3));
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  PresetData row;
  EXPECT_FALSE(model.setRowData(1, row));
  row.selected = true;
  EXPECT_TRUE(model.setRowData(1, row));
  EXPECT_FALSE(model.setRowData(1, row));
  EXPECT_FALSE(model.setRowData(3, row)) << "an index past the end changes nothing";
  EXPECT_FALSE(model.setRowData(-1, row));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
  EXPECT_EQ(model.rowAt(3), nullptr);
}

TEST(RowModels, RolesNameEveryFieldInCamelCase) {
  ModuleParamModel params(std::vector<ModuleParamData>(1));
  const auto roles = params.roleNames();
  EXPECT_EQ(roles.size(), 31) << "key, label, value, min, max, step, unit, display scale, toggle, options, right value";
  // QHash::key() gives 0 for a name it does not hold, so the check below stops the test before a
  // wrong role is used.
  const int optionRole = roles.key("option15");
  ASSERT_GT(optionRole, 0);
  ModuleParamData row;
  row.option15 = QStringLiteral("last");
  params.setRowData(0, row);
  EXPECT_EQ(params.data(params.index(0), optionRole).toString(), QStringLiteral("last"));
  // The value must stay a float inside the QVariant and not be widened to double.
  EXPECT_EQ(params.data(params.index(0), roles.key("displayScale")).metaType().id(), QMetaType::Float);

  auto inner = std::make_shared<ModuleParamModel>();
  ChainItemParamsModel outer(std::vector<std::shared_ptr<ModuleParamModel>>{inner});
  const QVariant held = outer.data(outer.index(0), outer.roleNames().key("params"));
  EXPECT_EQ(qvariant_cast<QObject*>(held), inner.get()) << "the model of models hands out the inner model itself";
}

// Inserting at 99 into two rows appends, while removing at 5 is refused. The values are exact in
// binary, so comparing them directly is sound.
TEST(RowModels, InsertAndRemoveKeepOrder) {
  FloatListModel wave;
  wave.push(1.0f);
  wave.insert(0, 0.5f);
  wave.insert(99, 2.0f);
  EXPECT_EQ(wave.rows(), (std::vector<float>{0.5f, 1.0f, 2.0f}));
  EXPECT_TRUE(wave.remove(1));
  EXPECT_FALSE(wave.remove(5));
  EXPECT_EQ(wave.rows(), (std::vector<float>{0.5f, 2.0f}));
  // A list of plain floats has its one role at Qt::UserRole + 1.
  EXPECT_EQ(wave.data(wave.index(1), Qt::UserRole + 1).toFloat(), 2.0f);
}
